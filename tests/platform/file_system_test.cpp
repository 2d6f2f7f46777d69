#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "test_support.h"

namespace lorvane {
namespace {

using testing::TempDir;

// A whole-file read once doubled its buffer after the last read only to see the end of
// the file: a 2 GB file took 4 GB. It is sized from the file now.
TEST(ReadWholeFile, HoldsTheFileOnceAndSeesItsEnd) {
  TempDir dir;
  std::string bytes(3 << 20, 'x');
  bytes.back() = 'y';
  std::string path = dir.write("big.txt", bytes);
  std::string buf, error;
  ASSERT_TRUE(readWholeFile(path, buf, &error)) << error;
  EXPECT_EQ(buf, bytes);
  EXPECT_LT(buf.capacity(), bytes.size() + bytes.size() / 4);

  // A limit at the size reads it; one byte below refuses it.
  EXPECT_TRUE(readWholeFile(path, buf, &error, bytes.size()));
  EXPECT_FALSE(readWholeFile(path, buf, &error, bytes.size() - 1));
  EXPECT_EQ(error, systemErrorText(EFBIG));
  EXPECT_TRUE(buf.empty());

  // A file whose size the system does not report is read to its end all the same.
  ASSERT_TRUE(readWholeFile("/proc/self/status", buf, &error)) << error;
  EXPECT_NE(buf.find("Name:"), std::string::npos);
  EXPECT_FALSE(readWholeFile("/proc/self/status", buf, &error, 8));
}

TEST(ReadWholeFile, FailuresGiveTheSystemReason) {
  TempDir dir;
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {dir / "missing.txt", systemErrorText(ENOENT)},
      {dir.path(), systemErrorText(EISDIR)},
      {"/dev/null", "not a regular file"},
  };
  for (const Case& c : cases) {
    std::string buf = "old", error;
    EXPECT_FALSE(readWholeFile(c.path, buf, &error)) << c.path;
    EXPECT_EQ(error, c.reason) << c.path;
    EXPECT_TRUE(buf.empty()) << c.path;
  }
}

}  // namespace
}  // namespace lorvane
