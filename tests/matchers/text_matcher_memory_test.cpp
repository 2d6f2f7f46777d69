// Memory the text matcher takes, and what it does when memory runs out. The global
// operator new is replaced here (hence an executable of its own): it records the
// largest single allocation while watching, and refuses large ones when told to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "matchers/excel_matcher.h"
#include "matchers/failure_log.h"
#include "matchers/shared_flags.h"
#include "matchers/text_matcher.h"
#include "platform/text_codec.h"
#include "test_support.h"
#include "tests/xlsx/workbook_package.h"

namespace {
std::atomic<bool> watching{false};
std::atomic<std::size_t> largest{0};
std::atomic<std::size_t> refuseFrom{SIZE_MAX};  // allocations this large fail
}  // namespace

void* operator new(std::size_t n) {
  if (n >= refuseFrom.load(std::memory_order_relaxed)) throw std::bad_alloc();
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

namespace lorvane {
namespace {

using testing::TempDir;

// A file of size bytes, zeros but for head at the start and tail at the end; sparse,
// so a large one costs neither disk nor time to make.
std::string sparseFile(const TempDir& dir, const std::string& name, std::size_t size,
                       const std::string& head, const std::string& tail) {
  std::string path = dir / name;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  EXPECT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  EXPECT_EQ(pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())),
            static_cast<ssize_t>(tail.size()));
  close(fd);
  return path;
}

// A 2 GB text file once took 4 GB (6 GB ignoring case): it was held whole, and its
// read buffer doubled to see the end. Past the whole-file limit, a file is searched in
// pieces, and its size no longer decides the memory taken.
TEST(TextMatcherMemory, LargeFileIsSearchedInBoundedPieces) {
  TempDir dir;
  const std::size_t size = std::size_t{48} << 20;  // past the 32 MB whole-file limit
  struct Case {
    const char* what;
    std::string head, tail;
  };
  const Case cases[] = {
      {"utf8", "first line\n", "\n年度预算审批表 Planted\r\n"},
      // One GBK byte pair at the start: not UTF-8, so the whole file is GBK.
      {"gbk", "\xC4\xE3\n",
       "\n\xC4\xEA\xB6\xC8\xD4\xA4\xCB\xE3\xC9\xF3\xC5\xFA\xB1\xED Planted\r\n"},
  };
  for (const Case& c : cases) {
    std::string path = sparseFile(dir, "big.txt", size, c.head, c.tail);
    for (bool matchCase : {true, false}) {
      for (const std::u16string& text :
           {std::u16string(u"年度预算审批表"), std::u16string(u"PLANTED"),
            std::u16string(u"Planted\r\n")}) {
        SCOPED_TRACE(std::string(c.what) + (matchCase ? ", match case, " : ", ignoring case, ") +
                     utf16ToUtf8(text));
        failureLog().clear();
        matchCaseFlag = matchCase;
        largest = 0;
        watching = true;
        bool found = findintxt(path, text);
        watching = false;
        bool expected = !(matchCase && text == u"PLANTED");
        EXPECT_EQ(found, expected);
        EXPECT_EQ(failureLog().count(), 0u);
        EXPECT_LT(largest.load(), size / 2);
      }
    }
  }
}

// Out of memory while reading or searching a text file once answered "not found"
// without an entry. The entry is due, the memory is given back, and the next file is
// searched as usual.
TEST(TextMatcherMemory, OutOfMemoryGivesAnEntryAndTheRunGoesOn) {
  TempDir dir;
  std::string big = dir.write("big.txt", std::string(4 << 20, 'x') + "needle");
  std::string small = dir.write("small.txt", "a needle");
  failureLog().clear();
  matchCaseFlag = false;
  refuseFrom = 1 << 20;
  bool found = findintxt(big, u"needle");
  bool foundSmall = findintxt(small, u"needle");
  refuseFrom = SIZE_MAX;
  EXPECT_FALSE(found);
  EXPECT_TRUE(foundSmall);
  std::vector<std::string> entries = failureLog().entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0], "处理文本失败。|There is not enough memory to search the file.|" + big);
  failureLog().clear();
  EXPECT_TRUE(findintxt(big, u"needle"));
  EXPECT_EQ(failureLog().count(), 0u);
}

// Out of memory while loading a workbook is worded as the other readers word it, not
// with the name of the exception; the next workbook loads as usual.
TEST(WorkbookMatcherMemory, OutOfMemoryIsWordedAndTheRunGoesOn) {
  TempDir dir;
  test::WorkbookPackage book;
  book.sheets.push_back(
      {"S", test::worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>needle" +
                            std::string(4 << 20, 'x') + "</t></is></c></row>")});
  std::string big = dir.write("big.xlsx", book.build());
  failureLog().clear();
  matchCaseFlag = false;
  refuseFrom = 1 << 20;
  bool found = findinexcel(big, u"needle");
  refuseFrom = SIZE_MAX;
  EXPECT_FALSE(found);
  std::vector<FailureEntry> entries = failureLog().entriesWithKinds();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].text,
            "处理excel文件失败。|There is not enough memory to open the workbook.|" + big);
  EXPECT_EQ(entries[0].kind, FailureKind::kTooLarge);
  failureLog().clear();
  EXPECT_TRUE(findinexcel(big, u"needle"));
  EXPECT_EQ(failureLog().count(), 0u);
}

}  // namespace
}  // namespace lorvane
