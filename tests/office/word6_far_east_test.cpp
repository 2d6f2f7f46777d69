// Word 6.0 and Word 95 documents as a Chinese, Japanese or Korean Word writes them:
// the Word 6 file information block under the Far East identifiers (0xA697, 0xA699),
// the main text in the document's double-byte code page, told by its language or,
// for a document in a Western language, by the character set of its fonts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "office/document_loader.h"
#include "office/main_text.h"
#include "platform/compound_file_builder.h"
#include "platform/text_codec.h"

namespace lorvane::office {
namespace {

void putU16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void putU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  putU16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
  putU16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// A WordDocument stream: the file information block of Word 6 in its first 0x300
// bytes, the text right after it (fcMin), then, when given, a font table of one font
// with the character set charset.
std::vector<std::uint8_t> word6Stream(std::uint16_t ident, std::uint16_t nFib, std::uint16_t lid,
                                      const std::string& text, int charset = -1) {
  constexpr std::size_t kFcMin = 0x300;
  std::vector<std::uint8_t> doc(kFcMin, 0);
  putU16(doc, 0x00, ident);
  putU16(doc, 0x02, nFib);
  putU16(doc, 0x06, lid);
  putU32(doc, 0x18, kFcMin);                                            // fcMin
  putU32(doc, 0x1C, static_cast<std::uint32_t>(kFcMin + text.size()));  // fcMac
  putU32(doc, 0x34, static_cast<std::uint32_t>(text.size()));           // ccpText
  doc.insert(doc.end(), text.begin(), text.end());
  if (charset >= 0) {
    // Sttbfffn: its total size, then one FFN (its size less one, the font family
    // byte, the weight, the character set, the alternate font, the name).
    const std::string name = "Font";
    std::vector<std::uint8_t> ffn = {0, 0x90, 0x01, static_cast<std::uint8_t>(charset), 0};
    ffn.insert(ffn.end(), name.begin(), name.end());
    ffn.push_back(0);
    std::vector<std::uint8_t> table(2, 0);
    table.push_back(static_cast<std::uint8_t>(ffn.size()));
    table.insert(table.end(), ffn.begin(), ffn.end());
    putU16(table, 0, static_cast<std::uint16_t>(table.size()));
    putU32(doc, 0x58 + 15 * 8, static_cast<std::uint32_t>(doc.size()));  // fcSttbfffn
    putU32(doc, 0x58 + 15 * 8 + 4, static_cast<std::uint32_t>(table.size()));
    doc.insert(doc.end(), table.begin(), table.end());
  }
  return doc;
}

std::string compoundFile(const std::vector<std::uint8_t>& wordDocument) {
  testing::CompoundFileBuilder cfb;
  cfb.addStream(u"WordDocument", wordDocument);
  std::vector<std::uint8_t> bytes = cfb.build().bytes;
  return std::string(bytes.begin(), bytes.end());
}

TEST(Word6FarEast, TextInTheCodePageOfTheDocument) {
  struct Case {
    const char* label;
    std::uint16_t ident, nFib, lid;
    std::string bytes;
    int charset;
    const char* text;
  } cases[] = {
      {"Chinese (PRC) Word 6", 0xA697, 0x0065, 0x0804, "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4 Word 6\r",
       -1, "中文测试 Word 6\r"},
      {"Chinese (Taiwan) Word 95", 0xA699, 0x0068, 0x0404, "\xC1\x63\xC5\xE9\xA4\xA4\xA4\xE5\r", -1,
       "繁體中文\r"},
      {"Japanese Word 95", 0xA699, 0x0068, 0x0411,
       "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x95\xB6\x8F\x91\r", -1, "日本語の文書\r"},
      {"Korean Word 6", 0xA697, 0x0065, 0x0412, "\xC7\xD1\xB1\xB9\xBE\xEE\x20\xB9\xAE\xBC\xAD\r",
       -1, "한국어 문서\r"},
      // A Far East document in a Western language: its fonts' character set decides
      // (136: the traditional Chinese one).
      {"English language, Big5 fonts", 0xA699, 0x0068, 0x0409, "\xAD\xBB\xB4\xE4\xC1\x63\xC5\xE9\r",
       136, "香港繁體\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string file = compoundFile(word6Stream(c.ident, c.nFib, c.lid, c.bytes, c.charset));
    EXPECT_EQ(utf16ToUtf8(compoundDocumentText(file)), c.text);
    EXPECT_EQ(utf16ToUtf8(loadDocumentBytes(file).text()), c.text);
  }
}

// A fast-saved document: its text in pieces, in the order of the piece table kept in
// the document stream, each piece a run of bytes of the double-byte code page.
TEST(Word6FarEast, FastSavedDocumentPiecesInTableOrder) {
  const std::string first = "\xB5\xDA\xD2\xBB";     // 第一
  const std::string second = "\xB5\xDA\xB6\xFE\r";  // 第二
  // The second piece is stored before the first one.
  std::vector<std::uint8_t> doc = word6Stream(0xA697, 0x0065, 0x0804, second + first);
  putU16(doc, 0x0A, 0x0004);  // fComplex
  putU32(doc, 0x34, static_cast<std::uint32_t>(first.size() + second.size()));
  const std::uint32_t fcSecond = 0x300, fcFirst = 0x300 + static_cast<std::uint32_t>(second.size());
  std::vector<std::uint8_t> plc(3 * 4 + 2 * 8, 0);
  putU32(plc, 0, 0);
  putU32(plc, 4, static_cast<std::uint32_t>(first.size()));
  putU32(plc, 8, static_cast<std::uint32_t>(first.size() + second.size()));
  putU32(plc, 12 + 2, fcFirst);
  putU32(plc, 20 + 2, fcSecond);
  std::vector<std::uint8_t> clx = {0x02, 0, 0, 0, 0};
  putU32(clx, 1, static_cast<std::uint32_t>(plc.size()));
  clx.insert(clx.end(), plc.begin(), plc.end());
  putU32(doc, 0x58 + 33 * 8, static_cast<std::uint32_t>(doc.size()));  // fcClx
  putU32(doc, 0x58 + 33 * 8 + 4, static_cast<std::uint32_t>(clx.size()));
  doc.insert(doc.end(), clx.begin(), clx.end());
  EXPECT_EQ(utf16ToUtf8(compoundDocumentText(compoundFile(doc))), "第一第二\r");
}

// The identifiers are those of Word 6 files only: any other one is still no document
// that can be opened.
TEST(Word6FarEast, OtherIdentifiersAreRefused) {
  std::string file = compoundFile(word6Stream(0xA698, 0x0065, 0x0804, "text\r"));
  try {
    compoundDocumentText(file);
    FAIL() << "read";
  } catch (const DocumentError& e) {
    EXPECT_NE(std::string(e.what()).find("not in a document format"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace lorvane::office
