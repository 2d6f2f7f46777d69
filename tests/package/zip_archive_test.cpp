#include "package/zip_archive.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/hostile/hostile_files.h"
#include "tests/package/zip_writer.h"

namespace lorvane {
namespace {

using test::ZipMember;
using test::ZipWriter;

TXLSZipArchive load(const std::string& bytes) {
  TXLSZipArchive zip;
  zip.loadFromSource(std::make_shared<MemorySource>(bytes));
  return zip;
}

std::string readAll(InputStream& in, std::size_t piece = 7) {
  std::string out;
  std::string buf(piece, '\0');
  for (std::size_t got; (got = in.read(buf.data(), piece)) > 0;) out.append(buf, 0, got);
  return out;
}

std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

std::string noise(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(ZipArchive, ReadsStoredDeflatedAndDescriptorMembersAlike) {
  const std::string text = "<a>" + std::string(100000, 'x') + noise(5000, 1) + "</a>";
  struct Case {
    const char* label;
    std::uint16_t method;
    bool descriptor;
  } cases[] = {{"stored", 0, false},
               {"deflated", 8, false},
               {"stored+descriptor", 0, true},
               {"deflated+descriptor", 8, true}};
  for (const Case& c : cases) {
    ZipWriter w;
    w.add({"first.xml", "one", c.method, c.descriptor});
    w.add({"second.xml", text, c.method, c.descriptor});
    TXLSZipArchive zip = load(w.build());
    ASSERT_EQ(zip.Count(), 2u) << c.label;
    EXPECT_EQ(readAll(*zip.OpenStream("first.xml")), "one") << c.label;
    EXPECT_EQ(readAll(*zip.OpenStream("second.xml"), 65536), text) << c.label;
    EXPECT_EQ(zip.file(1).uncompressedSize, text.size()) << c.label;
  }
}

TEST(ZipArchive, MembersReadAlternatelyKeepTheirOwnPositions) {
  ZipWriter w;
  w.add("a", std::string(200000, 'a'));
  w.add("b", std::string(200000, 'b'), 0);
  TXLSZipArchive zip = load(w.build());
  auto a = zip.OpenStream("a");
  auto b = zip.OpenStream("b");
  std::string ra, rb;
  char buf[1000];
  for (;;) {
    std::size_t ga = a->read(buf, sizeof buf);
    ra.append(buf, ga);
    std::size_t gb = b->read(buf, sizeof buf);
    rb.append(buf, gb);
    if (ga == 0 && gb == 0) break;
  }
  EXPECT_EQ(ra, std::string(200000, 'a'));
  EXPECT_EQ(rb, std::string(200000, 'b'));
}

TEST(ZipArchive, FindsMembersRegardlessOfAsciiCaseAndTakesTheFirstOfEqualNames) {
  ZipWriter w;
  w.add("XL/Workbook.xml", "first");
  w.add("xl/workbook.xml", "second");
  TXLSZipArchive zip = load(w.build());
  EXPECT_EQ(zip.Find("xl/workbook.xml"), 0);
  EXPECT_EQ(zip.Find("XL/WORKBOOK.XML"), 0);
  EXPECT_EQ(readAll(*zip.OpenStream("xl/WORKBOOK.xml")), "first");
  EXPECT_EQ(zip.Find("xl/workbook.xm"), -1);
  EXPECT_EQ(errorOf([&] { zip.OpenStream("nothing.xml"); }),
            "Can not find file nothing.xml in ZIP");
}

TEST(ZipArchive, DecodesMemberNamesByCodePageOrUtf8Flag) {
  // "表" is B1 ED in GBK and E8 A1 A8 in UTF-8.
  ZipWriter w;
  w.add("\xB1\xED.xml", "gbk");
  TXLSZipArchive zip = load(w.build());
  EXPECT_EQ(zip.file(0).name, "表.xml");
  EXPECT_EQ(zip.Find("表.xml"), 0);
}

TEST(ZipArchive, EndRecordSearchPasses) {
  ZipWriter w;
  w.add("[Content_Types].xml", "<Types/>");

  // A 60000-byte comment in a package of at least 64 KB: the third pass finds it.
  ZipWriter bigWriter;
  bigWriter.add("[Content_Types].xml", "<Types/>");
  bigWriter.add({"filler.bin", noise(10000, 3), 0});
  std::string bigBytes = bigWriter.build(std::string(60000, 'c'));
  ASSERT_GE(bigBytes.size(), 65536u);
  TXLSZipArchive big = load(bigBytes);
  EXPECT_GE(big.endRecordOffset(), 0);
  EXPECT_EQ(big.Find("[Content_Types].xml"), 0);

  // A 2000-byte file whose end record starts 1500 bytes before its end: beyond the
  // second pass, and too small for the third.
  std::string padded = w.build(std::string(1500 - 22, 'c'));
  ASSERT_LT(padded.size(), 2000u);
  TXLSZipArchive small = load(std::string(2000 - padded.size(), ' ') + padded);
  EXPECT_EQ(small.endRecordOffset(), -1);
  EXPECT_EQ(small.Count(), 0u);

  // Under 1 KB only the first 256 bytes of comment are searched.
  TXLSZipArchive tiny = load(w.build(std::string(300, 'c')));
  EXPECT_EQ(tiny.endRecordOffset(), -1);
  TXLSZipArchive tinyOk = load(w.build(std::string(250, 'c')));
  EXPECT_EQ(tinyOk.Count(), 1u);

  // A lone 50 byte just before the signature does not hide it.
  TXLSZipArchive lone = load(w.build(std::string("PPPP")));
  EXPECT_EQ(lone.Count(), 1u);
}

TEST(ZipArchive, DamagedArchivesFailWithTheirMessages) {
  ZipWriter w;
  w.add("a.xml", "<a/>");
  const std::string good = w.build();
  const std::size_t endAt = good.size() - 22;

  std::string badDirectory = good;
  badDirectory[endAt + 16] = '\x7F';  // directory offset far beyond the file
  EXPECT_EQ(errorOf([&] { load(badDirectory); }), "File is not a valid ZIP file");

  std::string badLocal = good;
  badLocal[0] = 'X';
  EXPECT_EQ(errorOf([&] { load(badLocal); }), "Unknown zip file");

  EXPECT_EQ(load("").Count(), 0u);
  EXPECT_EQ(load("PK\x03\x04").Count(), 0u);
}

TEST(ZipArchive, MemberReadFailures) {
  ZipWriter w;
  w.add({"lzma.xml", "<a/>", 14});
  w.add({"bomb.xml", std::string(1000000, 'z'), 8, false, 1000});
  w.add({"liar.xml", std::string(1000, 'z'), 0, false, 10});
  std::string bytes = w.build();
  TXLSZipArchive zip = load(bytes);
  EXPECT_EQ(errorOf([&] { readAll(*zip.OpenStream("lzma.xml")); }), "ZIP file is not open");
  EXPECT_EQ(errorOf([&] { readAll(*zip.OpenStream("bomb.xml"), 65536); }),
            "ZIP member bomb.xml inflates beyond its declared size");
  // Stored members give their stored bytes, whatever the size field says.
  EXPECT_EQ(readAll(*zip.OpenStream("liar.xml")).size(), 1000u);

  // Corrupt deflate data.
  ZipWriter c;
  c.add("c.xml", noise(3000, 7));
  std::string corrupt = c.build();
  for (std::size_t i = 30 + 5; i < 30 + 5 + 200; ++i) corrupt[i] = '\xFF';
  TXLSZipArchive bad = load(corrupt);
  EXPECT_EQ(errorOf([&] { readAll(*bad.OpenStream("c.xml"), 4096); }), "ZLib decompress error");
}

// Members whose headers and data share bytes would inflate the shared bytes once for
// each of them: the archive is refused when it is opened.
TEST(ZipArchive, OverlappingMembersAreRefused) {
  EXPECT_EQ(errorOf([] { load(test::hostile::overlappingMembers(3, 2000)); }),
            "ZIP members xl/worksheets/sheet1.xml and xl/worksheets/sheet2.xml overlap");

  // Two directory entries for one member.
  std::string twice;
  test::hostile::RawEntry e{"a.xml", 0, 4, 4, 0};
  twice = test::hostile::localHeader(e) + "<a/>";
  test::hostile::RawEntry copy = e;
  copy.name = "b.xml";
  test::hostile::finishArchive(twice, {e, copy});
  EXPECT_EQ(errorOf([&] { load(twice); }), "ZIP members a.xml and a.xml overlap");

  // A member whose data size runs into the next member's header.
  ZipWriter w;
  w.add({"first.xml", "one", 0});
  w.add({"second.xml", "two", 0});
  std::string bytes = w.build();
  const std::size_t directory = bytes.find("PK\x01\x02");
  bytes[directory + 20] = 4;  // CompressedSize of first.xml in its directory entry
  bytes[18] = 4;              // and in its local header
  EXPECT_EQ(errorOf([&] { load(bytes); }), "ZIP members first.xml and second.xml overlap");
  bytes[directory + 20] = 3;
  bytes[18] = 3;
  EXPECT_EQ(load(bytes).Count(), 2u);
}

// All member streams of an archive inflate within one budget, a hundred times the
// archive's size and 512 MB at least: a member read again counts again, and stored
// members count too.
TEST(ZipArchive, MembersInflateWithinTheArchivesBudget) {
  ZipWriter w;
  w.add({"deflated.xml", std::string(600000, 'd'), 8});
  w.add({"stored.xml", std::string(300000, 's'), 0});
  const std::string bytes = w.build();
  TXLSZipArchive zip = load(bytes);
  EXPECT_EQ(zip.inflateLimit(), std::uint64_t{512} << 20);
  zip.setInflateLimit(1 << 20);
  EXPECT_EQ(readAll(*zip.OpenStream("deflated.xml"), 65536).size(), 600000u);
  EXPECT_EQ(readAll(*zip.OpenStream("stored.xml"), 65536).size(), 300000u);
  EXPECT_EQ(zip.inflated(), 900000u);
  EXPECT_EQ(errorOf([&] { readAll(*zip.OpenStream("deflated.xml"), 65536); }),
            "ZIP package too large: its members inflate to more than 1 MB");

  // A large archive gets a hundred times its size.
  ZipWriter big;
  big.add({"noise.bin", noise(6 << 20, 3), 0});
  const std::string bigBytes = big.build();
  EXPECT_EQ(load(bigBytes).inflateLimit(), 100 * bigBytes.size());
}

TEST(ZipArchive, MemberCutShortByTheEndOfTheFile) {
  ZipWriter w;
  w.add({"s.xml", std::string(5000, 's'), 0});
  std::string bytes = w.build();
  // Claim more stored bytes than the file holds (local CompressedSize at offset 18).
  bytes[18 + 2] = '\x10';
  TXLSZipArchive zip = load(bytes);
  EXPECT_EQ(errorOf([&] { readAll(*zip.OpenStream("s.xml"), 100000); }),
            "ZIP member s.xml runs past the end of the file");
}

}  // namespace
}  // namespace lorvane
