#include "platform/random_access_source.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/compound_file.h"
#include "platform/file_system.h"
#include "test_support.h"

namespace lorvane {
namespace {

using testing::TempDir;

// Every source reads what it holds, stops at its end and gives nothing past it.
TEST(RandomAccessSource, ReadsUpToTheEnd) {
  TempDir dir;
  const std::string bytes = "0123456789";
  const std::string path = dir.write("ten.bin", bytes);
  std::vector<std::unique_ptr<RandomAccessSource>> sources;
  sources.push_back(std::make_unique<FileSource>(path));
  sources.push_back(std::make_unique<MemorySource>(bytes));
  sources.push_back(std::make_unique<ByteViewSource>(bytes));
  for (const auto& source : sources) {
    char buf[16] = {};
    EXPECT_EQ(source->size(), 10u);
    EXPECT_EQ(source->readAt(2, buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "234");
    EXPECT_EQ(source->readAt(8, buf, 16), 2u);
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(source->readAt(10, buf, 4), 0u);
    EXPECT_EQ(source->readAt(1000, buf, 4), 0u);
  }
}

// A missing file and a folder are refused with the system's reason; the compound-file
// reader reports the same text through its own error.
TEST(RandomAccessSource, FilesThatCannotBeOpened) {
  TempDir dir;
  struct Case {
    std::string path;
    int reason;
  } cases[] = {{dir / "missing.bin", ENOENT}, {dir.path(), EISDIR}};
  for (const Case& c : cases) {
    const std::string expected =
        "Cannot open file \"" + c.path + "\". " + systemErrorText(c.reason);
    try {
      FileSource source(c.path);
      ADD_FAILURE() << c.path << " opened";
    } catch (const FileOpenError& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
    try {
      CompoundFile::openFile(c.path);
      ADD_FAILURE() << c.path << " opened as a compound file";
    } catch (const CompoundFileError& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
  }
}

}  // namespace
}  // namespace lorvane
