// Memory a hostile document can make the readers take. The global operator new is
// replaced here (hence an executable of its own) to record the largest single
// allocation while a reader runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "office/document_loader.h"
#include "office/main_text.h"
#include "office/office_messages.h"
#include "office/word_binary.h"
#include "platform/compound_file_builder.h"
#include "test_support.h"
#include "tests/package/zip_writer.h"

namespace {
std::atomic<bool> watching{false};
std::atomic<std::size_t> largest{0};
}  // namespace

void* operator new(std::size_t n) {
  if (watching.load(std::memory_order_relaxed)) {
    std::size_t seen = largest.load(std::memory_order_relaxed);
    while (n > seen && !largest.compare_exchange_weak(seen, n)) {
    }
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Not inlined: the compiler would see a pointer from new reach free() and warn.
[[gnu::noinline]] void operator delete(void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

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

// A 1 KB Word 6 document stream whose text length field claims 200 million
// characters: the claim must be checked against the stream before memory is taken
// for it.
TEST(WordBinaryLimits, TextLengthFieldBeyondTheStreamTakesNoMemoryForIt) {
  std::vector<std::uint8_t> stream(1024, 0);
  putU16(stream, 0, 0xA5DC);         // wIdent: Word 6
  putU16(stream, 2, 0x0065);         // nFib
  putU32(stream, 0x18, 0x200);       // fcMin
  putU32(stream, 0x34, 200000000u);  // ccpText
  StreamSource noStreams = [](std::string_view) -> std::optional<std::string> { return {}; };

  largest = 0;
  watching = true;
  std::string error;
  try {
    wordBinaryMainText(stream, noStreams);
  } catch (const DocumentError& e) {
    error = e.what();
  }
  watching = false;
  EXPECT_NE(error.find("a text piece lies outside the document stream"), std::string::npos)
      << error;
  EXPECT_LT(largest.load(), std::size_t{1} << 20);
}

// The error a reader throws, "(none)" when it throws none; the largest allocation
// it makes is left in largest.
template <typename Read>
std::string watchedError(Read read) {
  largest = 0;
  watching = true;
  std::string error = "(none)";
  try {
    read();
  } catch (const DocumentError& e) {
    error = e.what();
  }
  watching = false;
  return error;
}

// What a main text may cost: its bound in UTF-16, twice for a string that grew by
// doubling past it.
constexpr std::size_t kTextBudget = 2 * kMaxMainTextChars * sizeof(char16_t);

// A Word 97 document stream whose text (piece after piece of it) is copies of the
// same bytes: its first 1024 bytes a file information block, then the text.
std::vector<std::uint8_t> word97Stream(std::uint32_t ccpText, const std::string& text) {
  std::vector<std::uint8_t> doc(1024, 0);
  putU16(doc, 0, 0xA5EC);     // wIdent: Word 97
  putU16(doc, 2, 0x00C1);     // nFib
  putU16(doc, 0x0A, 0x0200);  // fWhichTblStm: the 1Table stream
  putU16(doc, 32, 14);        // csw
  putU16(doc, 34 + 28, 22);   // cslw
  const std::size_t rgLw = 34 + 28 + 2;
  putU32(doc, rgLw + 12, ccpText);
  putU16(doc, rgLw + 88, 93);  // cbRgFcLcb
  doc.resize(1024 + text.size());
  std::copy(text.begin(), text.end(), doc.begin() + 1024);
  return doc;
}

// A .doc whose 4,095 pieces all pointed at the same 64 KB took 1 GB searched without
// match case: 268 million characters, then their upper-cased copy. The text stops at
// its bound now.
TEST(DocumentLimits, PiecesRepeatingTheSameBytesStopAtTheTextBound) {
  constexpr std::uint32_t kPieces = 4095, kPieceChars = 65536;
  std::vector<std::uint8_t> doc =
      word97Stream(kPieces * kPieceChars, std::string(kPieceChars, 'x'));
  // The piece table: the character positions, then one descriptor per piece, each
  // pointing at the same 8-bit text at offset 1024.
  std::vector<std::uint8_t> plc((kPieces + 1) * 4 + kPieces * 8, 0);
  for (std::uint32_t i = 0; i <= kPieces; ++i) putU32(plc, i * 4, i * kPieceChars);
  for (std::uint32_t i = 0; i < kPieces; ++i)
    putU32(plc, (kPieces + 1) * 4 + i * 8 + 2, (1024 * 2) | 0x40000000u);
  std::string table(5, '\0');
  table[0] = 0x02;
  for (int k = 0; k < 4; ++k) table[1 + k] = static_cast<char>((plc.size() >> (8 * k)) & 0xFF);
  table.append(plc.begin(), plc.end());
  putU32(doc, 154 + 33 * 8 + 4, static_cast<std::uint32_t>(table.size()));  // lcbClx
  StreamSource streams = [&](std::string_view name) -> std::optional<std::string> {
    if (name == "1Table") return table;
    return std::nullopt;
  };

  std::string error = watchedError([&] { wordBinaryMainText(doc, streams); });
  EXPECT_EQ(error, office_messages::kTextTooLarge);
  EXPECT_LT(largest.load(), kTextBudget);
}

// A 5 MB package whose main part inflated to 3.9 GB of text took 8 GB. Its text
// stops at the bound now, read from the file where it lies.
TEST(DocumentLimits, APackagePartOfEndlessTextStopsAtTheTextBound) {
  const std::string ns = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
  std::string run = "<w:r><w:t>" + std::string(1 << 20, 'q') + "</w:t></w:r>";
  std::string body;
  body.reserve((kMaxMainTextChars / (1 << 20) + 2) * run.size());
  while (body.size() < kMaxMainTextChars + 2 * run.size()) body += run;
  test::ZipWriter zip;
  zip.add("[Content_Types].xml",
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
  zip.add("_rels/.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
          "2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>");
  zip.add("word/document.xml", "<w:document xmlns:w=\"" + ns + "\"><w:body><w:p>" + body +
                                   "</w:p></w:body></w:document>");
  std::string().swap(body);
  testing::TempDir dir;
  std::string path = dir.write("endless.docx", zip.build());

  std::string error = watchedError([&] { loadDocument(path); });
  EXPECT_EQ(error, office_messages::kTextTooLarge);
  EXPECT_LT(largest.load(), kTextBudget);
}

// Documents read whole: their text stops at the same bound, decoded a step at a time.
TEST(DocumentLimits, FlatDocumentsBeyondTheTextBoundAreRefused) {
  const std::string text(kMaxMainTextChars + 1, 'a');
  const std::pair<const char*, std::string> cases[] = {
      {"plain", text},
      {"rtf", "{\\rtf1\\ansi " + text + "}"},
      {"html", "<html><body><p>" + text + "</p></body></html>"},
  };
  for (const auto& [what, bytes] : cases) {
    std::string error = watchedError([&] { loadDocumentBytes(bytes); });
    EXPECT_EQ(error, office_messages::kTextTooLarge) << what;
    EXPECT_LT(largest.load(), kTextBudget) << what;
  }
}

// A .docx once was read whole into memory, and copied again into the package reader.
// The containers are read from the file where they lie now: a large member that the
// text does not need, or a large stream, is never held.
TEST(DocumentLimits, ContainersAreReadWhereTheyLie) {
  const std::size_t kBig = 8 << 20;
  std::string noise(kBig, '\0');
  std::uint32_t x = 12345;
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  testing::TempDir dir;

  test::ZipWriter zip;
  zip.add("[Content_Types].xml",
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
  zip.add("_rels/.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
          "2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>");
  zip.add("word/media/image1.bin", noise, 0);
  zip.add("word/document.xml",
          "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
          "<w:body><w:p><w:r><w:t>found</w:t></w:r></w:p></w:body></w:document>");
  std::string docx = dir.write("pictures.docx", zip.build());

  std::vector<std::uint8_t> doc = word97Stream(5, "found");
  std::string table = std::string("\x02", 1) + std::string(4, '\0');
  std::vector<std::uint8_t> plc(2 * 4 + 8, 0);
  putU32(plc, 4, 5);
  putU32(plc, 8 + 2, (1024 * 2) | 0x40000000u);
  table[1] = static_cast<char>(plc.size());
  table.append(plc.begin(), plc.end());
  putU32(doc, 154 + 33 * 8 + 4, static_cast<std::uint32_t>(table.size()));
  testing::CompoundFileBuilder builder;
  builder.addStream(u"WordDocument", doc);
  builder.addStream(u"1Table", std::vector<std::uint8_t>(table.begin(), table.end()));
  builder.addStream(u"Data", std::vector<std::uint8_t>(noise.begin(), noise.end()));
  std::vector<std::uint8_t> built = builder.build().bytes;
  std::string binary = dir.write("pictures.doc", std::string(built.begin(), built.end()));

  for (const std::string& path : {docx, binary}) {
    MainText text;
    std::string error = watchedError([&] { text = loadDocument(path); });
    EXPECT_EQ(error, "(none)") << path;
    EXPECT_TRUE(text.find(u"found", true)) << path;
    EXPECT_LT(largest.load(), kBig / 8) << path;
  }
}

}  // namespace
}  // namespace lorvane::office
