/*
 * Checks CompoundFile against files that CompoundFileBuilder makes in memory, so the expected
 * content is known to the byte. sampleFile() supplies the common file, and pattern() regenerates a
 * stream's content from its length and seed for comparison. Good files are read back in both
 * sector sizes, through a DIFAT sector and from disk. The damage tests overwrite chosen fields of
 * a Built before opening it and look for a phrase in the CompoundFileError, so rewording a message
 * breaks them just as a change of behaviour does.
 */
#include "platform/compound_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/compound_file_builder.h"

namespace lorvane {
namespace {

using testing::CompoundFileBuilder;
using Built = CompoundFileBuilder::Built;

// The same n and seed give the same bytes, so a test can call this again instead of keeping the
// data. Streams get different seeds so that one stream's content cannot pass for another's.
std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed) {
  std::vector<std::uint8_t> v(n);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : v) {
    x = x * 1103515245u + 12345u;
    // Bits 16 to 23 are used because the low bits of such a generator repeat quickly; the lowest
    // one merely alternates.
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return v;
}

std::vector<std::u16string> names(const std::vector<CompoundFileEntry>& entries) {
  std::vector<std::u16string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

// A file with a large stream, two mini streams (one spanning several mini sectors), an
// empty stream and a storage holding a stream of its own.
Built sampleFile(int version) {
  // For version 3 this gives FAT in sector 0, directory in 1 and 2, mini FAT in 3, mini stream in
  // 4 to 6 and Workbook in 7 to 26. In the mini stream small has mini sectors 0 and 1, the summary
  // 2 to 17 and inner 18 to 22. The damage cases below depend on these sizes.
  CompoundFileBuilder b(version);
  b.addStream(u"Workbook", pattern(10000, 1));
  b.addStream(u"small", pattern(100, 2));
  // The escape ends after 05 because S is not a hexadecimal digit; a name starting with a letter
  // from A to F would be swallowed by it.
  b.addStream(u"\x05SummaryInformation", pattern(1000, 3));
  b.addStream(u"empty", {});
  int storage = b.addStorage(u"ObjectPool");
  b.addStream(u"inner", pattern(300, 4), storage);
  return b.build();
}

// The parameter is the major version, which decides the sector size: 3 for 512 bytes, 4 for 4096.
class CompoundFileVersions : public ::testing::TestWithParam<int> {};

TEST_P(CompoundFileVersions, ReadsEveryStreamOfEitherSectorSize) {
  Built built = sampleFile(GetParam());
  CompoundFile cf = CompoundFile::openBytes(built.bytes);
  EXPECT_EQ(cf.majorVersion(), GetParam());
  EXPECT_EQ(cf.sectorSize(), GetParam() == 4 ? 4096u : 512u);

  // Tree order is name order: shorter names first, then by upper-cased units.
  EXPECT_EQ(names(cf.rootEntries()),
            (std::vector<std::u16string>{u"empty", u"small", u"Workbook", u"ObjectPool",
                                         u"\x05SummaryInformation"}));

  struct Case {
    std::string name;
    std::vector<std::uint8_t> data;
  };
  const Case cases[] = {{"Workbook", pattern(10000, 1)},
                        {"small", pattern(100, 2)},
                        {"\x05SummaryInformation", pattern(1000, 3)},
                        {"empty", {}}};
  for (const Case& c : cases) {
    EXPECT_EQ(cf.readStream(c.name), c.data) << c.name;
  }

  auto storage = cf.find("OBJECTPOOL");
  ASSERT_TRUE(storage);
  EXPECT_EQ(storage->kind, CompoundFileEntry::Kind::kStorage);
  auto inner = cf.findIn(*storage, u"Inner");
  ASSERT_TRUE(inner);
  EXPECT_EQ(cf.readStream(*inner), pattern(300, 4));
  EXPECT_FALSE(cf.find("inner")) << "streams of a storage are not in the root";
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, CompoundFileVersions, ::testing::Values(3, 4));

TEST(CompoundFile, NamesCompareWithoutCaseIncludingNonAscii) {
  CompoundFileBuilder b;
  b.addStream(u"Workbook", pattern(5000, 1));
  // The builder folds the case of ASCII letters only, but these names differ in length, 3 units
  // against 8, so its sibling order does not depend on the accents.
  b.addStream(u"\u00e9t\u00e9", pattern(10, 2));
  CompoundFile cf = CompoundFile::openBytes(b.build().bytes);
  ASSERT_TRUE(cf.find("WORKBOOK"));
  EXPECT_EQ(cf.find("workbook")->size, 5000u);
  ASSERT_TRUE(cf.find(u"\u00c9T\u00c9"));
  EXPECT_FALSE(cf.find("Book"));
  // An absent name gives an empty result from find(), but reading by that name throws.
  EXPECT_THROW(cf.readStream("Book"), CompoundFileError);
}

TEST(CompoundFile, FatBeyondTheHeaderIsReadThroughDifatSectors) {
  CompoundFileBuilder b;
  // 7.5 MB of 512-byte sectors needs more than the 109 FAT sectors the header lists.
  std::vector<std::uint8_t> big = pattern(7'500'000, 9);
  // The data takes 14649 sectors and the directory one. Describing them takes 116 FAT sectors,
  // seven more than the header can list, hence exactly one DIFAT sector.
  b.addStream(u"Workbook", big);
  Built built = b.build();
  ASSERT_GT(built.fatSectors, 109u);
  ASSERT_EQ(built.difatSectors, 1u);
  CompoundFile cf = CompoundFile::openBytes(built.bytes);
  EXPECT_EQ(cf.readStream("Workbook"), big);

  // A DIFAT sector that names itself as its successor, with the header asking for
  // more FAT sectors than the first DIFAT sector holds.
  std::uint32_t difat = built.fatSectors;  // the first sector after the FAT
  // Slot 127 is the last of the 128 in a 512-byte sector and holds the link to the next DIFAT
  // sector.
  built.put32(built.sectorOffset(difat) + 127 * 4, difat);
  // Byte 44 of the header is the FAT sector count. Raised to 316 it exceeds the 109 + 127 = 236
  // ids that the header and one DIFAT sector can list, so the link has to be followed. It is still
  // far below the file's 14767 sectors, so the loop is what gets reported, not an excessive count.
  built.put32(44, built.fatSectors + 200);
  try {
    CompoundFile::openBytes(built.bytes);
    FAIL() << "a looping DIFAT opened";
  } catch (const CompoundFileError& e) {
    EXPECT_NE(std::string(e.what()).find("DIFAT chain loops"), std::string::npos) << e.what();
  }
}

TEST(CompoundFile, StreamLargerThanTheCapIsRefused) {
  CompoundFile cf = CompoundFile::openBytes(sampleFile(3).bytes);
  // The cap is inclusive: a limit equal to the stream's size passes, one byte less is refused.
  EXPECT_EQ(cf.readStream("Workbook", 10000).size(), 10000u);
  try {
    cf.readStream("Workbook", 9999);
    FAIL();
  } catch (const CompoundFileError& e) {
    EXPECT_NE(std::string(e.what()).find("exceeds the limit"), std::string::npos) << e.what();
  }
}

// Each damage is applied to a good file; the failure must come as CompoundFileError with
// the given words, either when opening or when reading the named stream.
TEST(CompoundFile, DamagedFilesFailWithAClearMessage) {
  struct Case {
    const char* what;
    std::function<void(Built&)> damage;
    const char* stream;  // read after opening; nullptr when opening must fail
    const char* expected;
  };
  // Ending the chain at Workbook's third sector leaves 3 of its 20. Cutting the file 100 bytes
  // into its sixth leaves 6756 bytes, fewer than the stream's 10000. Within a directory entry,
  // offset 66 is the type, 68 and 72 are the left and right siblings, and 120 is the low half of
  // the size.
  const Case cases[] = {
      {"FAT cycle in a stream",
       [](Built& b) {
         std::uint32_t s = b.firstSector[u"Workbook"];
         // The walk goes s, s + 1, s + 2, s + 3 and back to s + 1, well before the 20 sectors are
         // collected.
         b.setFat(s + 3, s + 1);
       },
       "Workbook", "loops at sector"},
      {"FAT entry out of range", [](Built& b) { b.setFat(b.firstSector[u"Workbook"] + 2, 999999); },
       "Workbook", "points outside the file"},
      {"FAT chain ends early",
       [](Built& b) { b.setFat(b.firstSector[u"Workbook"] + 2, 0xFFFFFFFE); }, "Workbook",
       "ends after 3 of 20 sectors"},
      {"FAT entry is a reserved id",
       [](Built& b) { b.setFat(b.firstSector[u"Workbook"], 0xFFFFFFFD); }, "Workbook",
       "reserved sector id"},
      {"file truncated in the middle of a stream",
       [](Built& b) { b.bytes.resize(b.sectorOffset(b.firstSector[u"Workbook"] + 5) + 100); },
       "Workbook", "larger than the file"},
      {"file truncated inside the header", [](Built& b) { b.bytes.resize(300); }, nullptr,
       "shorter than its header"},
      {"mini FAT cycle",
       [](Built& b) {
         std::uint32_t s = b.firstSector[u"\x05SummaryInformation"];
         // The 1000-byte stream needs 16 mini sectors, so its fifth entry is surely reached;
         // sending it back to the first closes a ring.
         b.setMiniFat(s + 4, s);
       },
       "\x05SummaryInformation", "loops at sector"},
      {"mini FAT points past the mini stream",
       [](Built& b) { b.setMiniFat(b.firstSector[u"small"], 5000); }, "small",
       "points outside the file"},
      {"stream larger than the file",
       [](Built& b) { b.put32(b.dirEntryOffset(b.dirId[u"Workbook"]) + 120, 0x3FFFFFFF); },
       "Workbook", "larger than the file"},
      {"directory chain loops", [](Built& b) { b.setFat(b.firstDirSector + 1, b.firstDirSector); },
       nullptr, "directory: the sector chain loops"},
      {"directory sibling loop",
       [](Built& b) {
         std::uint32_t id = b.dirId[u"small"];
         // The right link of small and the left link of Workbook now name each other, so a walk
         // through either comes back to where it was.
         b.put32(b.dirEntryOffset(id) + 72, b.dirId[u"Workbook"]);
         b.put32(b.dirEntryOffset(b.dirId[u"Workbook"]) + 68, id);
       },
       "Workbook", "directory tree loops"},
      {"directory link out of range",
       [](Built& b) { b.put32(b.dirEntryOffset(b.dirId[u"small"]) + 68, 4000); }, "Workbook",
       "points past the directory"},
      {"first entry is not the root", [](Built& b) { b.bytes[b.dirEntryOffset(0) + 66] = 1; },
       nullptr, "root storage"},
      {"bad signature", [](Built& b) { b.bytes[3] = 0; }, nullptr, "bad header signature"},
      {"unsupported version", [](Built& b) { b.bytes[26] = 5; }, nullptr,
       "unsupported major version 5"},
      {"sector shift of the other version", [](Built& b) { b.bytes[30] = 12; }, nullptr,
       "unsupported sector size shift 12"},
      {"FAT count beyond the file", [](Built& b) { b.put32(44, 100000); }, nullptr,
       "more FAT sectors than the file holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 512-byte sectors: the 10000-byte stream has 20 of them; the directory has 2.
    Built built = sampleFile(3);
    // The damage changes the bytes in place, which is why each case starts from a newly built
    // file.
    c.damage(built);
    try {
      CompoundFile cf = CompoundFile::openBytes(built.bytes);
      // A null stream means that opening should already have thrown. This fatal check keeps null
      // away from find() and leaves the whole test, so the remaining cases do not run.
      ASSERT_NE(c.stream, nullptr) << "opened although the damage should stop the open";
      // The lookup sits inside the try too, so damage to the directory tree may surface here or
      // during the open.
      auto entry = cf.find(c.stream);
      ASSERT_TRUE(entry);
      cf.readStream(*entry);
      ADD_FAILURE() << "the damaged stream was read";
    } catch (const CompoundFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

TEST(CompoundFile, OpensFilesFromDiskAndNamesAMissingOne) {
  Built built = sampleFile(4);
  std::string path = ::testing::TempDir() + "compound_file_test.bin";
  {
    // The inner scope closes the stream, which flushes the data before the file is opened for
    // reading.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(built.bytes.data()),
              static_cast<std::streamsize>(built.bytes.size()));
  }
  {
    CompoundFile cf = CompoundFile::openFile(path);
    EXPECT_EQ(cf.readStream("Workbook"), pattern(10000, 1));
    EXPECT_EQ(cf.readStream("small"), pattern(100, 2));
  }
  // Removed after cf has gone out of scope; the same path then serves as the missing file.
  std::remove(path.c_str());
  try {
    CompoundFile::openFile(path);
    FAIL();
  } catch (const CompoundFileError& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot open file \"" + path + "\""), std::string::npos)
        << e.what();
  }
}

TEST(CompoundFile, SignatureTest) {
  // Nine bytes, one more than the signature, show that what follows it does not matter. The second
  // array matches as far as it goes but has only three of the eight.
  const std::uint8_t good[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0};
  const std::uint8_t shortOne[] = {0xD0, 0xCF, 0x11};
  EXPECT_TRUE(CompoundFile::hasSignature(good));
  EXPECT_FALSE(CompoundFile::hasSignature(shortOne));
}

}  // namespace
}  // namespace lorvane
