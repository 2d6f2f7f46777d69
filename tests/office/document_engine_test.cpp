/*
 * Feeds the word-processor loader small documents built in memory, and a corpus when one is
 * present, and checks the text that can be searched afterwards. The fixture writes bytes to a
 * temporary directory, opens them through the document server and returns either the main text or
 * the message of the error thrown. Two builders supply the harder inputs: one lays out a Word
 * binary file field by field, the other zips a Word package. The corpus test at the end takes the
 * longer route through the reader helper, where failures show up in the shared failure log instead
 * of as exceptions.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "corpus_overrides.h"
#include "isolation/reader_helpers.h"
#include "matchers/document_kind.h"
#include "matchers/failure_log.h"
#include "matchers/office_matcher.h"
#include "office/document_loader.h"
#include "office/document_server.h"
#include "platform/compound_file_builder.h"
#include "platform/delimited_list.h"
#include "platform/text_codec.h"
#include "test_support.h"
#include "tests/package/strict_namespaces.h"
#include "tests/package/zip_writer.h"

namespace lorvane {
namespace {

using testing::TempDir;

// Works on MainText directly, with no file or server, so a failure here lies in the search itself
// and not in a reader.
TEST(MainText, FindsWithAndWithoutMatchCase) {
  struct Case {
    std::u16string content;
    std::u16string text;
    bool matchCase;
    bool expected;
  };
  // An empty search text has to miss, even in empty content, and so does a text longer than the
  // content. Case folding has to reach beyond ASCII, and because a paragraph ends in a plain \r
  // inside the content, a search text holding \r can match across two paragraphs.
  const Case cases[] = {
      {u"Hello World", u"World", true, true},
      {u"Hello World", u"world", true, false},
      {u"Hello World", u"wORLD", false, true},
      {u"Hello World", u"", false, false},
      {u"", u"", true, false},
      {u"Hi", u"Hi there", false, false},
      {u"Ärger über Öl", u"äRGER ÜBER", false, true},
      {u"ΟΔΥΣΣΕΥΣ", u"οδυσσευς", false, true},  // final sigma folds to the capital
      {u"Straße", u"STRASSE", false, false},    // no expansions: one unit, one unit
      {u"合同协议", u"协议", true, true},
      {u"para one\rpara two", u"one\rpara", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.content) + " / " + utf16ToUtf8(c.text));
    EXPECT_EQ(office::MainText(c.content).find(c.text, c.matchCase), c.expected);
  }
}

// Opens documents as the matchers do: through a document server, read-only.
class Engine : public ::testing::Test {
 protected:
  // Each call asks for the server and loads the file again; nothing is kept between calls. The
  // flag is required by attachOrStart, but its result plays no part in these tests.
  office::MainText open(const std::string& path) {
    bool started = false;
    return office::DocumentServer::attachOrStart(office::kWordProgId, started).open(path);
  }
  bool finds(const std::string& path, const std::u16string& text, bool matchCase = true) {
    return open(path).find(text, matchCase);
  }
  std::u16string textOf(const std::string& path) { return open(path).text(); }
  // Only DocumentError is turned into text; another exception type would leave the method and fail
  // the test. If the file opens, "(opened)" comes back, which holds none of the reasons the tests
  // look for, so an unexpected success also fails and is visible in the log.
  std::string openError(const std::string& path) {
    try {
      open(path);
    } catch (const office::DocumentError& e) {
      return e.what();
    }
    return "(opened)";
  }

  // GoogleTest creates a new fixture object for each test, so file names need to differ only
  // within one test.
  TempDir dir_;
};

// All these files are named .doc, so the reader has to recognise the real format from the bytes.
TEST_F(Engine, OpensTextRtfAndHtmlUnderAWordName) {
  struct Case {
    const char* name;
    std::string bytes;
    // Must occur as one unbroken run, so it also checks that nothing slipped in between its parts,
    // such as a footnote in the middle of "Body\ttext".
    std::u16string present;
    std::u16string absent;  // markup or hidden text that must not be searchable
  };
  const Case cases[] = {
      {"plain-utf8.doc", "first line\r\nzweite Zeile \xC3\xBC\n", u"line\rzweite Zeile ü", u"\n"},
      {"plain-gbk.doc", "\xba\xcf\xcd\xac\xd0\xad\xd2\xe9", u"合同协议", u"\uFFFD"},
      {"plain-utf16.doc",
       std::string("\xFF\xFE"
                   "A\0B\0",
                   6),
       u"AB", u"\uFFFD"},
      {"rtf.doc",
       "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset134 SimSun;}}"
       "{\\header Page header}{\\*\\generator Writer}\\f0 Caf\\'e9 cr\\u232?me\\par "
       "\\f1 \\'ba\\'cf\\'cd\\'ac\\f0{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt Link}}"
       "\\tab end\\line x\\-y}",
       u"Café crème\r合同Link\tend\vxy", u"header"},
      {"rtf-uc0.doc", "{\\rtf1\\uc0\\u21512\\u21516 ok}", u"合同ok", u"?"},
      {"page.doc",
       "<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>Title text</title>"
       "<style>p{color:red}</style></head><body><p>\xba\xcf\xcd\xac &amp; "
       "<b>terms</b></p><script>var hidden=1;</script><!-- note --><p>A&nbsp;B&#x4E2D;"
       "&#25991;</p></body></html>",
       u"合同 & terms\rA\u00A0B中文", u"hidden"},
      {"word2003.doc",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><?mso-application progid=\"Word.Document\"?>"
       "<w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\">"
       "<w:styles><w:style><w:name w:val=\"Normal\"/></w:style></w:styles><w:body><w:p><w:r>"
       "<w:t>Body</w:t></w:r><w:r><w:footnote><w:p><w:r><w:t>Foot</w:t></w:r></w:p></w:footnote>"
       "</w:r><w:r><w:tab/><w:t>text</w:t></w:r></w:p></w:body></w:wordDocument>",
       u"Body\ttext\r", u"Foot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir_.write(c.name, c.bytes);
    // The streamed text is evaluated only when the check fails, so the file is opened a third or
    // fourth time just for a failure message.
    EXPECT_TRUE(finds(path, c.present)) << utf16ToUtf8(textOf(path));
    EXPECT_FALSE(finds(path, c.absent)) << utf16ToUtf8(textOf(path));
  }
}

// Only 32 named references were known, so "caf&eacute;" was not found as "café".
TEST_F(Engine, HtmlKnowsEveryNamedReference) {
  struct Case {
    const char* html;
    std::u16string text;
  };
  const Case cases[] = {
      {"caf&eacute;", u"café"},
      {"caf&eacute au lait", u"café au lait"},  // a legacy name needs no ";"
      {"&copyright", u"©right"},                // the longest legacy name at the start
      {"&frac12;&sup2;&there4;", u"½²∴"},
      {"&CounterClockwiseContourIntegral;", u"\u2233"},
      {"&NotEqualTilde;", u"\u2242\u0338"},  // two characters
      {"&fjlig;", u"fj"},
      {"&Aopf;", u"\U0001D538"},  // beyond U+FFFF
      {"&bogus; AT&T &amp", u"&bogus; AT&T &"},
  };
  // Numbers the files, entity0.doc, entity1.doc and so on, since the references themselves would
  // make poor file names.
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    std::string path =
        dir_.write("entity" + std::to_string(k++) + ".doc",
                   std::string("<html><body><p>x ") + c.html + " y</p></body></html>");
    std::u16string text = textOf(path);
    EXPECT_NE(text.find(u"x " + c.text + u" y"), std::u16string::npos) << utf16ToUtf8(text);
  }
}

TEST_F(Engine, UnreadableFilesFailToOpenWithAReason) {
  // The explicit lengths here and for old.doc keep the zero bytes; without them the string would
  // end at the first one.
  std::string binary = dir_.write("img.doc", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  EXPECT_NE(openError(binary).find("not in a document format"), std::string::npos);
  // This file is never written, so the message must come from the failed read and not from format
  // detection.
  EXPECT_NE(openError(dir_ / "missing.doc").find("could not be read"), std::string::npos);
  std::string word2 = dir_.write("old.doc", std::string("\xDB\xA5\x2D\0\0\0", 6));
  EXPECT_NE(openError(word2).find("Word for Windows 2.0"), std::string::npos);
}

// A Word 97-2003 document built piece by piece: each piece 8-bit (compressed) or
// UTF-16, laid out one after the other in the WordDocument stream.
struct Piece {
  std::u16string text;
  // True stores one byte for each character, so the text may then hold only values below 0x100;
  // the builder keeps just the low byte. False stores two bytes, low byte first.
  bool compressed;
};

// ccpText counts characters, not bytes, and covers only the main text; pieces beyond it belong to
// other stories such as footnotes. extraFlags is ORed into the flag word at 0x0A, which is how a
// test marks the file as encrypted.
std::vector<std::uint8_t> wordBinary(const std::vector<Piece>& pieces, std::uint32_t ccpText,
                                     std::uint16_t extraFlags = 0) {
  std::vector<std::uint8_t> doc(1024, 0), table;
  // Grows the buffer when the write would pass its end, so writing at v.size() appends and writing
  // at a lower offset overwrites. The table below is built by appending, the header by
  // overwriting.
  auto put16 = [](std::vector<std::uint8_t>& v, std::size_t at, std::uint16_t x) {
    if (v.size() < at + 2) v.resize(at + 2);
    v[at] = x & 0xFF;
    v[at + 1] = x >> 8;
  };
  auto put32 = [&](std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    put16(v, at, x & 0xFFFF);
    put16(v, at + 2, x >> 16);
  };
  put16(doc, 0, 0xA5EC);
  put16(doc, 2, 0x00C1);
  put16(doc, 0x0A, 0x0200 | extraFlags);  // the 1Table stream
  put16(doc, 32, 14);                     // csw
  put16(doc, 34 + 28, 22);                // cslw
  // The header is a chain of counted arrays, so each offset follows from the counts before it: 14
  // words from 34 end at 62, the next count takes 2 bytes, and the 22 longs start at 64. ccpText
  // is the fourth of them, at 76.
  std::size_t rgLw = 34 + 28 + 2;
  put32(doc, rgLw + 12, ccpText);
  // 22 longs of 4 bytes put this count at 152 and the first offset/length pair at 154. The 93
  // pairs of 8 bytes end at 898, still inside the 1024 bytes set aside for the header.
  std::size_t cb = rgLw + 88;
  put16(doc, cb, 93);
  std::size_t pairs = cb + 2;

  // cps holds one entry more than there are pieces, because each piece runs from its own position
  // to the next. Pieces of 14, 37 and 13 characters give 0, 14, 51, 64.
  std::vector<std::uint32_t> cps{0}, fcs;
  std::vector<bool> compressed;
  std::size_t at = 1024;
  for (const Piece& p : pieces) {
    cps.push_back(cps.back() + static_cast<std::uint32_t>(p.text.size()));
    fcs.push_back(static_cast<std::uint32_t>(at));
    compressed.push_back(p.compressed);
    for (char16_t c : p.text) {
      if (p.compressed) {
        doc.push_back(static_cast<std::uint8_t>(c));
      } else {
        doc.push_back(c & 0xFF);
        doc.push_back(c >> 8);
      }
    }
    // The next piece starts where this one ended in bytes. After a compressed piece of 14
    // characters at 1024 comes 1038; a UTF-16 piece of 37 characters there takes 74 bytes, so the
    // third starts at 1112.
    at = doc.size();
  }
  // The Clx: one property block to skip, then the piece table.
  table = {0x01, 0x02, 0x00, 0xAA, 0xBB, 0x02};
  // Four bytes for each position and eight for each piece descriptor: three pieces give 4 * 4 + 3
  // * 8 = 40. It must agree with what the loops below append.
  std::uint32_t lcb = static_cast<std::uint32_t>(cps.size() * 4 + pieces.size() * 8);
  put32(table, table.size(), lcb);
  for (auto cp : cps) put32(table, table.size(), cp);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    put16(table, table.size(), 0);
    // A compressed piece stores twice its byte offset with bit 30 set, so 1024 becomes 0x40000800;
    // a UTF-16 piece stores the plain offset. The two words around it fill the descriptor up to 8
    // bytes.
    put32(table, table.size(), compressed[i] ? (fcs[i] * 2) | 0x40000000u : fcs[i]);
    put16(table, table.size(), 0);
  }
  // Pair 33, at byte 418, locates the Clx: offset 0 in the table stream, then its length. This has
  // to come after the table is complete, as the length is its final size.
  put32(doc, pairs + 33 * 8, 0);
  put32(doc, pairs + 33 * 8 + 4, static_cast<std::uint32_t>(table.size()));

  testing::CompoundFileBuilder builder;
  builder.addStream(u"WordDocument", doc);
  builder.addStream(u"1Table", table);
  return builder.build().bytes;
}

std::string asString(const std::vector<std::uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

TEST_F(Engine, ReadsTheMainTextOfAWordBinaryDocument) {
  std::vector<Piece> pieces = {
      {u"Caf\u00e9 \u0093quoted\u0094 ", true},  // 0x93/0x94 are curly quotes in 8-bit pieces
      {u"合同 \u0013 HYPERLINK \"x\" \u0014shown\u0015 cell\u0007next\r", false},
      {u"footnote text", true},  // past ccpText: another story
  };
  // 14 + 37 = 51, which ends the main text exactly before the footnote piece.
  std::uint32_t ccpText = static_cast<std::uint32_t>(pieces[0].text.size() + pieces[1].text.size());
  std::string path = dir_.write("w97.doc", asString(wordBinary(pieces, ccpText)));
  // The field keeps its result and loses its instruction, and the cell mark 0x07 comes out as
  // \r\a. The sentence crosses from the 8-bit piece into the UTF-16 one, so the next check also
  // proves that a match may span pieces.
  EXPECT_EQ(utf16ToUtf8(textOf(path)), "Café “quoted” 合同 shown cell\r\anext\r");
  EXPECT_TRUE(finds(path, u"CAFÉ “QUOTED” 合同", false));
  EXPECT_FALSE(finds(path, u"HYPERLINK"));
  EXPECT_FALSE(finds(path, u"footnote"));
}

TEST_F(Engine, WordBinaryFailuresSayWhatIsWrong) {
  std::vector<Piece> pieces = {{u"secret", true}};
  // 0x0100 is the encryption flag of the header; the text itself stays plain, so the refusal must
  // rest on the flag alone.
  std::string encrypted = dir_.write("enc.doc", asString(wordBinary(pieces, 6, 0x0100)));
  EXPECT_NE(openError(encrypted).find("password"), std::string::npos);

  // A piece that points past the end of the stream.
  std::vector<std::uint8_t> bytes = wordBinary(pieces, 6);
  std::string s = asString(bytes);
  // The first bytes of the Clx serve as a marker, since the compound file builder decides where
  // the table stream lands. From there it is 6 bytes of prefix, 4 of length, 8 for two positions,
  // 2 of descriptor and 3 more to the top byte of the piece's offset.
  std::size_t tableAt = s.find(std::string("\x01\x02\x00\xAA\xBB\x02", 6));
  ASSERT_NE(tableAt, std::string::npos);
  s[tableAt + 6 + 4 + 8 + 2 + 3] = 0x3F;  // high byte of the fc, keeping the compressed bit
  std::string damaged = dir_.write("damaged.doc", s);
  EXPECT_NE(openError(damaged).find("damaged"), std::string::npos);

  // A compound file without any document stream.
  testing::CompoundFileBuilder other;
  other.addStream(u"Workbook", std::vector<std::uint8_t>(100, 0));
  std::string workbook = dir_.write("book.doc", asString(other.build().bytes));
  EXPECT_NE(openError(workbook).find("not in a document format"), std::string::npos);

  // A Works file without a text stream of a form that is read.
  testing::CompoundFileBuilder works;
  works.addStream(u"MM", std::vector<std::uint8_t>(14, 0));
  works.addStream(u"MatOST", std::vector<std::uint8_t>(100, 0));
  std::string worksFile = dir_.write("works.wps", asString(works.build().bytes));
  EXPECT_NE(openError(worksFile).find("Microsoft Works"), std::string::npos);

  testing::CompoundFileBuilder agile;
  agile.addStream(u"EncryptionInfo", std::vector<std::uint8_t>(64, 0));
  agile.addStream(u"EncryptedPackage", std::vector<std::uint8_t>(64, 0));
  std::string encryptedPackage = dir_.write("enc.docx", asString(agile.build().bytes));
  EXPECT_NE(openError(encryptedPackage).find("password"), std::string::npos);
}

// The prefix is bound only on the document root, so body must use the same one; it may use mc:
// freely, which the root declares too. The header part exists so that a test can show its words
// stay out of the main text.
std::string wordPackage(const std::string& body, const std::string& prefix = "w",
                        bool strict = false) {
  const std::string ns = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
  struct StrictZip : test::ZipWriter {
    bool strict = false;
    void add(std::string name, std::string data) {
      test::ZipWriter::add(std::move(name), strict ? test::toStrictNamespaces(data) : data);
    }
  } zip;
  // Has to be set before the first add, because each part is rewritten as it goes in, including
  // the content types and the relationships.
  zip.strict = strict;
  zip.add("[Content_Types].xml",
          "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
          "content-types\"><Default Extension=\"rels\" ContentType=\"application/"
          "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
          "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml."
          "document.main+xml\"/></Types>");
  zip.add("_rels/.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
          "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://"
          "schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
          "Target=\"word/document.xml\"/></Relationships>");
  zip.add("word/_rels/document.xml.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
          "package/2006/relationships\"><Relationship Id=\"rId5\" Type=\"http://"
          "schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
          "Target=\"header1.xml\"/></Relationships>");
  zip.add("word/header1.xml", "<w:hdr xmlns:w=\"" + ns +
                                  "\"><w:p><w:r><w:t>Header words</w:t>"
                                  "</w:r></w:p></w:hdr>");
  zip.add("word/document.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><" + prefix +
              ":document xmlns:" + prefix + "=\"" + ns +
              "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
              "<" +
              prefix + ":body>" + body + "</" + prefix + ":body></" + prefix + ":document>");
  return zip.build();
}

TEST_F(Engine, ReadsTheMainDocumentOfAWordPackageInDocumentOrder) {
  const std::string body =
      "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs><w:rPr><w:b/></w:rPr>"
      "</w:pPr><w:r><w:t>Hel</w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">lo "
      "</w:t></w:r><w:r><w:tab/><w:t>tab</w:t><w:br/><w:t>line</w:t><w:br w:type=\"page\"/></w:r>"
      "</w:p>"
      "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> HYPERLINK \"x\" "
      "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>shown"
      "</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:fldSimple w:instr=\" PAGE \">"
      "<w:r><w:t>7</w:t></w:r></w:fldSimple><w:del><w:r><w:delText>gone</w:delText></w:r></w:del>"
      "<w:r><w:t>&amp;&#x5408;</w:t></w:r></w:p>"
      "<w:tbl><w:tblPr/><w:tr><w:tc><w:tcPr/><w:p><w:r><w:t>A1</w:t></w:r></w:p></w:tc><w:tc><w:p>"
      "<w:r><w:t>B1</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
      "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><w:txbxContent><w:p>"
      "<w:r><w:t>boxed</w:t></w:r></w:p></w:txbxContent></w:drawing></mc:Choice><mc:Fallback>"
      "<w:pict><w:txbxContent><w:p><w:r><w:t>boxed</w:t></w:r></w:p></w:txbxContent></w:pict>"
      "</mc:Fallback></mc:AlternateContent></w:r><w:r><w:t>after</w:t></w:r></w:p>"
      "<w:sectPr><w:headerReference r:id=\"rId5\"/></w:sectPr>";
  std::string path = dir_.write("pkg.docx", wordPackage(body));
  // A cell ends in \r\a and the row adds another \r\a, so B1 is followed by both. The page break
  // gives \f and the line break \v, while the tab stop in w:pPr gives nothing. The text box is
  // present in both Choice and Fallback but must be read once, ahead of the paragraph that holds
  // it.
  EXPECT_EQ(utf16ToUtf8(textOf(path)),
            "Hello \ttab\vline\f\rshown7&合\rA1\r\aB1\r\a\r\aboxed\rafter\r");
  EXPECT_FALSE(finds(path, u"Header words"));
  EXPECT_FALSE(finds(path, u"HYPERLINK"));
  EXPECT_FALSE(finds(path, u"gone"));

  // The namespace decides, not the prefix a writer chose.
  std::string other = body;
  // Steps over the four characters of "ns0:" just written. Elements and attributes are renamed
  // alike, and the root is given the same prefix below.
  for (std::size_t at = 0; (at = other.find("w:", at)) != std::string::npos; at += 4)
    other.replace(at, 2, "ns0:");
  std::string renamed = dir_.write("renamed.docx", wordPackage(other, "ns0"));
  EXPECT_EQ(textOf(renamed), textOf(path));

  // The Strict form of the format: its own namespaces and relationship types.
  std::string strict = dir_.write(
      "strict.docx", wordPackage(body + "<w:p><m:oMath xmlns:m=\"http://schemas.openxmlformats.org/"
                                        "officeDocument/2006/math\"><m:r><m:t>x2</m:t></m:r>"
                                        "</m:oMath></w:p>",
                                 "w", true));
  EXPECT_EQ(textOf(strict), textOf(path) + u"x2\r");
}

TEST_F(Engine, APackageThatHoldsNoWordDocumentIsRefused) {
  test::ZipWriter zip;
  zip.add("[Content_Types].xml",
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>");
  zip.add("_rels/.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
          "2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  // The package is a sound ZIP with a main document relationship; only the type of its target is
  // wrong, so the message must not be the one for damage.
  zip.add("xl/workbook.xml", "<workbook/>");
  std::string book = dir_.write("book.docx", zip.build());
  EXPECT_NE(openError(book).find("without a Word main document"), std::string::npos);
  std::string broken = wordPackage("<w:p><w:r><w:t>x</w:t></w:r></w:p>");
  // A ZIP file keeps its directory at the end, so half of the bytes leaves the parts without an
  // index.
  broken.resize(broken.size() / 2);
  EXPECT_NE(openError(dir_.write("cut.docx", broken)).find("damaged"), std::string::npos);
}

// Every ".doc", ".docx" and ".wps" file of the shared corpus through the reader helper
// and the real servers: must-find texts found, must-not-find texts not, and files that
// cannot be opened give exactly one open-failure entry.
TEST(Corpus, WordAndWpsDocumentsGiveTheirTexts) {
  std::ifstream manifest(std::string(LORVANE_CORPUS_DIR) + "/manifest.tsv");
  // A checkout without the corpus skips the test instead of failing it.
  if (!manifest) GTEST_SKIP() << "no corpus at " << LORVANE_CORPUS_DIR;
  std::string line;
  std::getline(manifest, line);  // header
  int checked = 0;
  while (std::getline(manifest, line)) {
    std::vector<std::string> f = splitDelimited(testing::corpusLineWithOverride(line), '\t');
    // Columns used are 0 for the path, 1 for the status, 3 for texts to find and 4 for texts that
    // must be missing. Rows too short to hold them are passed over.
    if (f.size() < 5) continue;
    const std::string& rel = f[0];
    // The first directory of the path, not the extension, chooses the matcher and later the
    // expected failure text.
    bool wps = rel.rfind("wps/", 0) == 0;
    if (!wps && rel.rfind("doc/", 0) != 0 && rel.rfind("docx/", 0) != 0) continue;
    SCOPED_TRACE(rel);
    std::string path = std::string(LORVANE_CORPUS_DIR) + "/" + rel;
    auto search = [&](const std::string& text) {
      // Clearing first makes the log describe this one search, so the counts below must be read
      // before the next call.
      failureLog().clear();
      // Texts with commas are quoted so they stay one text.
      std::u16string quoted(1, u'"');
      quoted += utf8ToUtf16(text);
      quoted += u'"';
      ReadNotes notes;
      return matchInHelper(wps ? DocumentKind::kWps : DocumentKind::kWordOrWps, path,
                           RunRequest::forTexts(quoted, true), notes);
    };
    // Cuts at " || ", so "a || b" gives "a" and "b". An empty column gives no texts at all, and
    // the loops over it do nothing.
    auto split = [](const std::string& s) {
      std::vector<std::string> out;
      std::size_t from = 0;
      while (!s.empty()) {
        std::size_t at = s.find(" || ", from);
        out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 4;
      }
      return out;
    };
    if (f[1] == "ok") {
      for (const auto& text : split(f[3])) {
        EXPECT_TRUE(search(text)) << "must find: " << text;
        EXPECT_EQ(failureLog().count(), 0u)
            << (failureLog().count() ? failureLog().entries()[0] : "");
      }
    } else {
      // The search text hardly matters, as the file should not open; the call is made for the
      // entry it leaves in the log.
      EXPECT_FALSE(search("zzz-never"));
      std::vector<std::string> entries = failureLog().entries();
      // Must be an ASSERT, since entries[0] is read next. A wrong count ends the whole test, and
      // the remaining rows are not checked.
      ASSERT_EQ(entries.size(), 1u);
      EXPECT_EQ(entries[0].rfind(wps ? "用Wps打开文件失败。|" : "用Word打开文件失败。|", 0), 0u)
          << entries[0];
    }
    // Runs for files that cannot be opened as well, where each search has to answer false.
    for (const auto& text : split(f[4])) EXPECT_FALSE(search(text)) << "must not find: " << text;
    ++checked;
  }
  // Guards against a manifest whose rows were all skipped, which would otherwise pass without
  // testing anything.
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace lorvane
