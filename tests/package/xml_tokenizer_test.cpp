#include "package/xml_tokenizer.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstring>

#include "package/xml_parser.h"
#include "platform/text_codec.h"

namespace lorvane {
namespace {

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Hands out a few bytes per read, so that every construct straddles refills.
class TrickleStream : public InputStream {
 public:
  TrickleStream(std::string bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  std::size_t read(void* buffer, std::size_t n) override {
    std::size_t take = std::min({n, piece_, bytes_.size() - pos_});
    std::memcpy(buffer, bytes_.data() + pos_, take);
    pos_ += take;
    return take;
  }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t pos_ = 0;
};

// The events of a document as one line: "<name attr=value>{text}" and "</name>".
std::string events(const std::string& xml, std::size_t piece = 1 << 20) {
  TrickleStream in(xml, piece);
  TXMLTokenizer tok(in);
  tok.setCanonicalPrefix(kMain, "");
  tok.setCanonicalPrefix(kRels, "r");
  std::string out;
  for (;;) {
    switch (tok.next()) {
      case TXMLTokenizer::Token::StartTag:
        out += '<';
        out += tok.name().qualified();
        for (const XmlAttribute& a : tok.attributes()) {
          out += ' ';
          out += a.name.qualified();
          out += '=';
          out += utf16ToUtf8(xmlAttributeValue(a.raw));
        }
        out += ">";
        if (tok.hasText()) {
          out += '{';
          out += utf16ToUtf8(tok.text());
          out += '}';
        }
        break;
      case TXMLTokenizer::Token::EndTag:
        out += "</";
        out += tok.name().qualified();
        out += '>';
        break;
      case TXMLTokenizer::Token::End:
        return out;
    }
  }
}

std::string errorOf(const std::string& xml, std::size_t piece = 1 << 20) {
  try {
    events(xml, piece);
  } catch (const XmlError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(XmlTokenizer, EventsOfDocuments) {
  struct Case {
    const char* label;
    std::string xml;
    std::string expected;
  } cases[] = {
      {"byte-order mark and declaration",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<a/>",
       "<a></a>"},
      {"declared encoding in another case", "<?xml version='1.0' encoding='Utf-8'?><a/>",
       "<a></a>"},
      {"self-closing with attributes", "<c r=\"A1\" s='2'/>", "<c r=A1 s=2></c>"},
      {"value holding > and a line break", "<a v=\"x>y\nz\"/>", "<a v=x>y\nz></a>"},
      {"no white space around = only", "<a b = \"1\" c=\"2\"/>", "<a c=2></a>"},
      {"named references", "<t>a&amp;b&lt;c&gt;d&apos;&quot;</t>", "<t>{a&b<c>d'\"}</t>"},
      {"numeric references", "<t>&#20320;&#x4F60;&#128512;&#zz;&nbsp;!</t>", "<t>{你你😀_!}</t>"},
      {"lone ampersand", "<t>AT&T and R&D</t>", "<t>{AT&T and R&D}</t>"},
      {"attribute references", "<a v=\"A&amp;B\" w=\"A&#66;\" x=\"&lt;&nbsp;\"/>",
       "<a v=A&B w=A x=<></a>"},
      {"comment between cells", "<row><c r=\"A1\"/><!-- <c r=\"B1\"/> --><c r=\"C1\"/></row>",
       "<row><c r=A1></c><c r=C1></c></row>"},
      {"CDATA is element text", "<t><![CDATA[a<b>&amp;]]></t>", "<t>{a<b>&amp;}</t>"},
      {"CDATA among character data", "<t>x<![CDATA[y]]>z</t>", "<t>{xyz}</t>"},
      {"mixed content is not reported", "<a><b/>tail<c/>more</a>", "<a><b></b><c></c></a>"},
      {"trailing white space", "<a>t</a>\r\n  \n", "<a>{t}</a>"},
      {"white space text is text", "<a>\n <b/></a>", "<a>{\n }<b></b></a>"},
      {"document type with internal subset", "<!DOCTYPE a [<!ENTITY e \"<b>\"> ]><a>&e;</a>",
       "<a>{}</a>"},
      {"comment and instruction in the internal subset with quotes",
       "<!DOCTYPE r [<!-- it's only a comment --><?pi \"?><!ENTITY e 'x'>]><r>t</r>", "<r>{t}</r>"},
      {"processing instructions", "<?pi x?><a><?other?></a>", "<a></a>"},
      {"end tags are not matched", "<a></b></a></a><c/>", "<a></b><c></c>"},
      {"utf-8 text", "<t>中文 עולם</t>", "<t>{中文 עולם}</t>"},
      {"invalid utf-8 becomes U+FFFD",
       "<t>a\xFF"
       "b</t>",
       "<t>{a\xEF\xBF\xBD"
       "b}</t>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(events(c.xml), c.expected) << c.label;
    EXPECT_EQ(events(c.xml, 1), c.expected) << c.label << " (byte by byte)";
    EXPECT_EQ(events(c.xml, 3), c.expected) << c.label << " (three bytes at a time)";
  }
}

TEST(XmlTokenizer, PrefixesOfKnownNamespacesReadCanonically) {
  struct Case {
    const char* label;
    std::string xml;
    std::string expected;
  } cases[] = {
      {"main namespace under another prefix",
       std::string("<x:worksheet xmlns:x=\"") + kMain + "\" xmlns:rel=\"" + kRels +
           "\"><x:c rel:id=\"rId1\"/></x:worksheet>",
       std::string("<worksheet xmlns:x=") + kMain + " xmlns:rel=" + kRels +
           "><c r:id=rId1></c></worksheet>"},
      {"unknown namespaces read as written", "<x:a xmlns:x=\"urn:other\"><x:b y:z=\"1\"/></x:a>",
       "<x:a xmlns:x=urn:other><x:b y:z=1></x:b></x:a>"},
      {"bindings are scoped",
       std::string("<a xmlns:x=\"") + kMain + "\"><b xmlns:x=\"urn:other\"><x:c/></b><x:d/></a>",
       std::string("<a xmlns:x=") + kMain + "><b xmlns:x=urn:other><x:c></x:c></b><d></d></a>"},
      {"unprefixed names stay unprefixed", std::string("<a xmlns=\"") + kMain + "\"><b/></a>",
       std::string("<a xmlns=") + kMain + "><b></b></a>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(events(c.xml), c.expected) << c.label;
    EXPECT_EQ(events(c.xml, 2), c.expected) << c.label;
  }
}

TEST(XmlTokenizer, DefaultNamespaceTakesItsCanonicalPrefix) {
  MemoryInputStream in(
      "<document xmlns=\"urn:word\"><p/><q xmlns=\"urn:else\"><r/></q><w:s xmlns:w=\"urn:word\"/>"
      "</document>");
  TXMLTokenizer tok(in);
  tok.setCanonicalPrefix("urn:word", "w");
  std::string names;
  for (auto t = tok.next(); t != TXMLTokenizer::Token::End; t = tok.next())
    names += tok.name().qualified() + " ";
  EXPECT_EQ(names, "w:document w:p w:p q r r q w:s w:s w:document ");
}

// text (UTF-8) as UTF-16 bytes in the given order, with or without a byte-order mark.
std::string utf16Bytes(const std::string& text, bool bigEndian, bool mark) {
  std::u16string units = utf8ToUtf16(text);
  if (mark) units.insert(units.begin(), u'\xFEFF');
  std::string out;
  for (char16_t u : units) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// A part in UTF-16 (told by its byte-order mark, or by "<" in two bytes) reads as the
// same part in UTF-8, whichever encoding its declaration names, also when it arrives a
// byte at a time and when a surrogate pair straddles the transcoder's pieces.
TEST(XmlTokenizer, Utf16PartsReadLikeUtf8) {
  const std::string body =
      "<si a=\"\xE5\x80\xBC &amp; \xF0\x9F\x98\x80\"><t>\xE4\xB8\xAD\xE6\x96\x87 &lt;"
      "\xF0\x9F\x98\x80</t></si>";
  const std::string expected =
      "<si a=\xE5\x80\xBC & \xF0\x9F\x98\x80><t>{\xE4\xB8\xAD\xE6\x96\x87 <"
      "\xF0\x9F\x98\x80}</t></si>";
  const std::string utf16Declared = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>";
  const std::string utf8Declared = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
  // Long enough that the transcoder's pieces end inside units and pairs.
  const std::string many = [&] {
    std::string xml = "<r>";
    for (int i = 0; i < 3000; ++i) xml += body;
    return xml + "</r>";
  }();
  std::string manyExpected = "<r>";
  for (int i = 0; i < 3000; ++i) manyExpected += expected;
  manyExpected += "</r>";
  struct Case {
    const char* label;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"UTF-8", utf8Declared + body, expected},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8Declared + body, expected},
      {"UTF-16 LE with a mark", utf16Bytes(utf16Declared + body, false, true), expected},
      {"UTF-16 BE with a mark", utf16Bytes(utf16Declared + body, true, true), expected},
      {"UTF-16 LE declared", utf16Bytes(utf16Declared + body, false, false), expected},
      {"UTF-16 BE declared", utf16Bytes(utf16Declared + body, true, false), expected},
      {"UTF-16 LE, no declaration", utf16Bytes(body, false, false), expected},
      {"UTF-16 BE with a mark declared UTF-8", utf16Bytes(utf8Declared + body, true, true),
       expected},
      {"UTF-16 declared over UTF-8 bytes", utf16Declared + body, expected},
      {"UTF-16 LE, long", utf16Bytes(many, false, true), manyExpected},
      {"UTF-16 BE, long", utf16Bytes(many, true, false), manyExpected},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {std::size_t{1} << 20, std::size_t{3}, std::size_t{1}}) {
      if (piece < 4 && c.bytes.size() > 100000) continue;
      EXPECT_EQ(events(c.bytes, piece), c.expected) << c.label << ", pieces of " << piece;
    }
  }
  // An unpaired surrogate and an odd last byte become U+FFFD.
  std::string broken = utf16Bytes("<t>ab</t>", false, true);
  broken.insert(broken.size() - 8, std::string("\0\xD8", 2));
  EXPECT_EQ(events(broken + "x", 1), "<t>{ab\xEF\xBF\xBD}</t>");
}

TEST(XmlTokenizer, LongTextIsReadWholeAcrossPieces) {
  std::string text(40000, 'x');
  for (std::size_t i = 0; i < text.size(); i += 97) text[i] = 'y';
  for (std::size_t piece : {std::size_t{1} << 20, std::size_t{32767}, std::size_t{1000}}) {
    std::string xml = std::string(32760, ' ') + "<si><t>" + text + "</t></si>";
    EXPECT_EQ(events(xml, piece), "<si><t>{" + text + "}</t></si>") << piece;
  }
}

TEST(XmlTokenizer, Failures) {
  struct Case {
    const char* label;
    std::string xml;
    std::string message;
  } cases[] = {
      {"no < at all", "hello world", "Syntax error in XML: can not find \"<\""},
      {"other encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>",
       "Unsupported encoding of xml: \"ISO-8859-1\". Must be utf-8"},
      {"other encoding in UTF-16",
       utf16Bytes("<?xml version=\"1.0\" encoding=\"GB2312\"?><a/>", false, true),
       "Unsupported encoding of xml: \"GB2312\". Must be utf-8"},
      {"UTF-32 LE with a mark", std::string("\xFF\xFE\0\0<\0\0\0a\0\0\0/\0\0\0>\0\0\0", 20),
       "Unsupported encoding of xml: \"UTF-32\". Must be utf-8"},
      {"UTF-32 BE", std::string("\0\0\0<\0\0\0a\0\0\0/\0\0\0>", 16),
       "Unsupported encoding of xml: \"UTF-32\". Must be utf-8"},
      {"start tag cut off", "<a><b attr=\"x", "Unexpected end of file in XML"},
      {"lone < at the end", "<a>text<", "Unexpected end of file in XML"},
      {"CDATA never closed", "<a><![CDATA[abc", "Unexpected end of file in XML"},
      {"32 MB text", "<a><t>" + std::string(33u << 20, 'x') + "</t></a>",
       "An element's text in XML is longer than 32 MB"},
      {"1 MB start tag", "<a b=\"" + std::string(1100000, 'x') + "\"/>",
       "Unexpected end of file in XML"},
      {"a run of <", std::string(100000, '<'), "Unexpected end of file in XML"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.xml), c.message) << c.label;

  std::string deep;
  for (int i = 0; i < 600; ++i) deep += "<d>";
  EXPECT_EQ(errorOf(deep), "XML elements nest deeper than 512 levels");
  std::string fine;
  for (int i = 0; i < 500; ++i) fine += "<d>";
  EXPECT_EQ(errorOf(fine), "(no error)");

  // Fewer than three bytes are an empty part; a text longer than a tag may be is fine.
  EXPECT_EQ(events("ab"), "");
  const std::string longText = std::string(1500000, 'x') + "NEEDLE";
  EXPECT_EQ(events("<a><t>" + longText + "</t></a>", 4096), "<a><t>{" + longText + "}</t></a>");
}

TEST(XmlTokenizer, LongCommentsAndMixedContentAreSkippedWithoutHoldingThem) {
  std::string xml = "<a><!--" + std::string(3000000, '-') + "x-->" + "<b/>" +
                    std::string(3000000, 'm') + "<c/></a>";
  EXPECT_EQ(events(xml), "<a><b></b><c></c></a>");
}

TEST(XmlValues, Conversions) {
  struct IntCase {
    const char* text;
    bool ok;
    std::int32_t value;
  } ints[] = {{"42", true, 42},   {"  -7", true, -7},        {"$1F", true, 31},
              {"0x10", true, 16}, {"x10", true, 16},         {"", false, 0},
              {"1.5", false, 0},  {"99999999999", false, 0}, {"12 ", false, 0}};
  for (const IntCase& c : ints) {
    std::int32_t v = -1;
    EXPECT_EQ(parseXmlInteger(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
    EXPECT_EQ(xmlInteger(c.text), c.value) << c.text;
  }
  struct DoubleCase {
    const char* text;
    double value;
  } doubles[] = {{"1.5", 1.5}, {"-2.5E+3", -2500}, {"1e-2", 0.01}, {" 7 ", 7},
                 {"abc", 0},   {"1,5", 0},         {"inf", 0},     {"nan", 0},
                 {"1e999", 0}, {".5", 0.5},        {"+3", 3},      {"", 0}};
  for (const DoubleCase& c : doubles) EXPECT_EQ(xmlDouble(c.text), c.value) << c.text;
  for (const char* t : {"true", "TRUE", "1", "t", "T"}) EXPECT_TRUE(xmlBoolean(t)) << t;
  for (const char* t : {"yes", "0", "false", "", "tru"}) EXPECT_FALSE(xmlBoolean(t)) << t;
}

// Short decimals take a shortcut; it must give the bits of the general conversion.
TEST(XmlValues, DecimalsConvertToTheNearestDouble) {
  std::vector<std::string> texts = {"9007199254740991",
                                    "9007199254740992",
                                    "9007199254740993",
                                    "-0",
                                    "0.1",
                                    "-0.000",
                                    "1234567890123456789",
                                    "0.30000000000000004",
                                    "123456.7890123456789",
                                    "0.0000000000000000000001",
                                    "00012.50",
                                    "1.7976931348623157"};
  unsigned seed = 99;
  auto next = [&] { return (seed = seed * 1103515245 + 12345) >> 4; };
  for (int i = 0; i < 20000; ++i) {
    std::string t = next() % 4 == 0 ? "-" : "";
    const int whole = 1 + static_cast<int>(next() % 12);
    for (int d = 0; d < whole; ++d) t += static_cast<char>('0' + next() % 10);
    const int decimals = static_cast<int>(next() % 12);
    if (decimals > 0) t += '.';
    for (int d = 0; d < decimals; ++d) t += static_cast<char>('0' + next() % 10);
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    double expected = 0;
    std::from_chars(t.data(), t.data() + t.size(), expected);
    double got = 1;
    ASSERT_TRUE(parseXmlDouble(t, got)) << t;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected)) << t;
  }
}

}  // namespace
}  // namespace lorvane
