/*
 * Checks which files a collection run records, in what order, and what it does with folders it
 * cannot use. A typical test builds a small tree in a temporary folder, sets filters in the shared
 * searchCriteria(), runs searchfile or a lorvane::Collector that appends to a FileList, and
 * compares the recorded names with the root cut off. Because the criteria and failureLog() outlive
 * a test, they are reset around the tests that use them. Later tests compare the single walk with
 * a simple walk per pattern kept here as a reference, then exercise the walk options: globs,
 * exclusions, depth and followed links.
 */
#include "core/file_collector.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "core/file_mask.h"
#include "matchers/failure_log.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"
#include "test_support.h"

namespace lorvane {
namespace {

using testing::TempDir;

// Cuts root off by length alone, so every record must begin with it: with root "/tmp/t",
// "/tmp/t/sub/c.txt" becomes "/sub/c.txt". The list order is kept, so a test can still check it.
std::vector<std::string> names(const FileList& list, const std::string& root) {
  std::vector<std::string> out;
  for (const auto& f : list) out.push_back(f.name.substr(root.size()));
  return out;
}

// Works on its own copy, which leaves the caller's order intact. Used where a test fixes which
// files are found but not the order in which a folder lists them.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The two entries are access time and modification time, and both get the same second. A failed
// ASSERT leaves only this helper; the calling test goes on.
void setMtime(const std::string& path, std::int64_t unixSeconds) {
  timespec times[2] = {{unixSeconds, 0}, {unixSeconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Within the tests the plain name Collector means this fixture, so the class under test has to be
// written lorvane::Collector.
class Collector : public ::testing::Test {
 protected:
  // The criteria are one shared object. Resetting before and after keeps a filter set in one test
  // from dropping files in the next, even when a test ends early on a failed ASSERT.
  void SetUp() override { searchCriteria() = SearchCriteria{}; }
  void TearDown() override { searchCriteria() = SearchCriteria{}; }
  FileList collect(const std::string& folder, std::vector<std::u16string> patterns) {
    FileList out;
    searchfile(folder, patterns, searchCriteria(), out);
    return out;
  }
  // An empty mask switches the name filter off instead of merging an empty string into the
  // patterns.
  void setMask(const std::u16string& mask) {
    searchCriteria().filename.use = !mask.empty();
    searchCriteria().filename.filterstr = mask;
  }
  TempDir dir;
};

TEST_F(Collector, WalksEveryFolderOncePerPatternInOrder) {
  dir.write("a.doc", "x");
  dir.write("b.txt", "x");
  dir.write(".hidden.txt", "x");
  dir.write("sub/c.txt", "x");
  dir.write("sub/deeper/d.doc", "x");
  dir.write("folder.doc/e.txt", "x");  // a folder named like a document is entered, not recorded
  FileList list = collect(dir.path(), {u"*.txt", u"*.doc"});
  auto got = names(list, dir.path());
  // All *.txt first (walk order within), then all *.doc.
  auto firstDoc = std::find_if(got.begin(), got.end(),
                               [](const std::string& n) { return n.ends_with(".doc"); });
  // Starting at the first .doc, nothing but .doc may follow, which proves that no .txt comes after
  // it. With no .doc at all the range is empty and this passes, so the full comparison below is
  // needed too.
  EXPECT_TRUE(std::all_of(firstDoc, got.end(), [](auto& n) { return n.ends_with(".doc"); }));
  EXPECT_EQ(sorted(got), sorted({"/a.doc", "/b.txt", "/.hidden.txt", "/sub/c.txt",
                                 "/sub/deeper/d.doc", "/folder.doc/e.txt"}));
}

// A large folder is not walked blind: the walk asks cancelled after every 1,024
// entries, and the count so far includes the records held for later patterns.
TEST_F(Collector, ALargeFolderReportsItsCountAndStopsMidway) {
  // Makes 3,000 entries in one folder, enough for two questions inside it, after 1,024 and after
  // 2,048 entries. Together with the question asked per folder that gives the three expected
  // below.
  for (int i = 0; i < 1500; ++i) {
    const std::string stem = std::to_string(i);
    dir.write(stem + ".txt", "");
    dir.write(stem + ".log", "");
  }
  FileList out;
  std::vector<std::size_t> counts;
  // The callback needs the collector that is still being constructed, so it goes through a pointer
  // that stays null until the object exists. It returns false, which lets the walk continue.
  const lorvane::Collector* collector = nullptr;
  lorvane::Collector walk(searchCriteria(), out, [&] {
    if (collector) counts.push_back(collector->collectedSoFar());
    return false;
  });
  collector = &walk;
  walk.searchfile(dir.path(), {u"*.txt", u"*.log"});
  EXPECT_EQ(out.size(), 3000u);
  ASSERT_GE(counts.size(), 3u) << "asked only per folder";
  // A count strictly between 0 and 3,000 can only come from a question asked while the folder was
  // being worked through.
  EXPECT_TRUE(
      std::any_of(counts.begin(), counts.end(), [](std::size_t n) { return n > 0 && n < 3000; }));
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
  EXPECT_EQ(walk.collectedSoFar(), 3000u);

  // Cancelled in the middle of the folder: the walk ends there.
  FileList part;
  int asked = 0;
  // The first question gets false and lets the walk begin; the second gets true and ends it. Hence
  // the strict bounds below: 0 records would mean it never began, 1,500 that it ran to the end.
  lorvane::Collector stopped(searchCriteria(), part, [&] { return ++asked > 1; });
  stopped.searchfile(dir.path(), {u"*.txt"});
  EXPECT_GT(part.size(), 0u);
  EXPECT_LT(part.size(), 1500u);
}

TEST_F(Collector, DuplicatesAreKept) {
  dir.write("sub/a.txt", "x");
  FileList list = collect(dir.path(), {u"*.txt", u"*.txt"});
  // Appends to the list that already holds two records of sub/a.txt, one for each time the pattern
  // was given. The third comes from reaching the same file through another starting folder.
  searchfile(dir / "sub", {u"*.txt"}, searchCriteria(), list);
  EXPECT_EQ(list.size(), 3u);
}

TEST_F(Collector, TrailingSeparatorDoublesInRecordedNames) {
  dir.write("a.txt", "x");
  dir.write("sub/b.txt", "x");
  // Only files directly in the starting folder show the doubled separator. names() cuts off the
  // root without its slash, so "root//a.txt" is left as "//a.txt", while the file in the subfolder
  // has a single one.
  FileList list = collect(dir.path() + "/", {u"*.txt"});
  EXPECT_EQ(sorted(names(list, dir.path())), sorted({"//a.txt", "/sub/b.txt"}));
}

TEST_F(Collector, MaskIsMergedIntoEveryPattern) {
  for (const char* n : {"报告.doc", "年度报告.doc", "我的电脑.doc", "是我的电脑.doc", "报告.docx"})
    dir.write(n, "x");
  // The mask takes the place of the * in the pattern, so the name to match is exactly "报告.doc".
  // Neither the longer "年度报告.doc" nor the .docx file fits.
  setMask(u"报告");
  EXPECT_EQ(names(collect(dir.path(), {u"*.doc"}), dir.path()),
            std::vector<std::string>{"/报告.doc"});
  // Each ? stands for one character, not one byte: one before 的 and two after it. "是我的电脑.doc" has
  // two characters before 的 and falls out.
  setMask(u"?的??");
  EXPECT_EQ(names(collect(dir.path(), {u"*.doc"}), dir.path()),
            std::vector<std::string>{"/我的电脑.doc"});
  // A * inside the mask still works as a wildcard after merging: "*报告.doc" takes both "报告.doc" and
  // "年度报告.doc".
  setMask(u"*报告");
  EXPECT_EQ(collect(dir.path(), {u"*.doc"}).size(), 2u);
}

TEST_F(Collector, SizeFilterBoundsAreInclusive) {
  dir.write("exact.txt", std::string(10240, 'x'));
  dir.write("small.txt", std::string(10239, 'x'));
  dir.write("big.txt", std::string(10241, 'x'));
  TFilter_size& f = searchCriteria().size;
  f.use = true;
  // value1 (10,240) is the bound for both one-sided comparisons, and value2 counts only for
  // between. That is why at most leaves out big.txt, although its 10,241 bytes equal value2.
  f.value1 = 10 * 1024;
  f.value2 = 10241;
  f.compare = kCompareAtLeast;
  EXPECT_EQ(sorted(names(collect(dir.path(), {u"*.txt"}), dir.path())),
            sorted({"/exact.txt", "/big.txt"}));
  f.compare = kCompareAtMost;
  EXPECT_EQ(sorted(names(collect(dir.path(), {u"*.txt"}), dir.path())),
            sorted({"/exact.txt", "/small.txt"}));
  f.compare = kCompareBetween;
  EXPECT_EQ(sorted(names(collect(dir.path(), {u"*.txt"}), dir.path())),
            sorted({"/exact.txt", "/big.txt"}));
  f.compare = 7;  // any other code passes
  EXPECT_EQ(collect(dir.path(), {u"*.txt"}).size(), 3u);
}

TEST_F(Collector, ModificationDateFilterWithDayBounds) {
  // Local midnight of 2024-05-10 and times around it.
  std::tm tm{};
  // tm counts years from 1900 and months from 0, so 124 and 4 are May 2024. The -1 for tm_isdst
  // lets mktime work out whether summer time applies on that day.
  tm.tm_year = 124;
  tm.tm_mon = 4;
  tm.tm_mday = 10;
  tm.tm_isdst = -1;
  std::int64_t midnight = mktime(&tm);
  setMtime(dir.write("at_midnight.txt", "x"), midnight);
  setMtime(dir.write("later_that_day.txt", "x"), midnight + 3600);
  setMtime(dir.write("day_before.txt", "x"), midnight - 1);
  // The same local midnight in the form the filter compares, so the test holds in whatever time
  // zone it runs.
  DateTime day = encodeDateTime({2024, 5, 10}).value();
  TFilter_date& f = searchCriteria().lastWriteDate;
  f.use = true;
  f.value1 = f.value2 = day;
  f.compare = kCompareAtLeast;
  EXPECT_EQ(sorted(names(collect(dir.path(), {u"*.txt"}), dir.path())),
            sorted({"/at_midnight.txt", "/later_that_day.txt"}));
  f.compare = kCompareAtMost;  // up to 00:00:00.000 of the day
  EXPECT_EQ(sorted(names(collect(dir.path(), {u"*.txt"}), dir.path())),
            sorted({"/at_midnight.txt", "/day_before.txt"}));
  f.compare = kCompareBetween;  // D1 = D2: only exactly midnight
  EXPECT_EQ(names(collect(dir.path(), {u"*.txt"}), dir.path()),
            std::vector<std::string>{"/at_midnight.txt"});
  // The between filter is still set, so list[0] is at_midnight.txt. Its recorded date must equal
  // the encoded day exactly, with no rounding left over from the conversion.
  FileList list = collect(dir.path(), {u"*.txt"});
  EXPECT_EQ(list[0].lastwritedate, day);
}

TEST_F(Collector, SymbolicLinksToFoldersAreNotWalked) {
  dir.write("real/a.txt", "x");
  // The link leads from inside the tree back to its root. If it were entered, a.txt would turn up
  // again below real/loop. The link to a file made next is recorded, under its own name.
  ASSERT_EQ(symlink(dir.path().c_str(), (dir / "real/loop").c_str()), 0);
  ASSERT_EQ(symlink((dir / "real/a.txt").c_str(), (dir / "link.txt").c_str()), 0);
  FileList list = collect(dir.path(), {u"*.txt"});
  EXPECT_EQ(sorted(names(list, dir.path())), sorted({"/real/a.txt", "/link.txt"}));
}

TEST_F(Collector, BadFoldersAndPatternsEndTheRun) {
  // A starting folder that cannot be used throws and ends the run, unlike an unreadable folder
  // further down, which becomes a failure entry while the walk goes on.
  EXPECT_THROW(collect(dir / "missing", {u"*.txt"}), CollectionError);
  EXPECT_THROW(collect("  ", {u"*.txt"}), CollectionError);
  EXPECT_THROW(collect(std::string(5000, 'a'), {u"*.txt"}), CollectionError);
  // The rejected patterns are empty, blank, or contain a slash, a colon, a bar or a control
  // character.
  for (std::u16string bad : {u"", u" ", u"*.t/xt", u"*.t:xt", u"*.t|xt", u"*.t\x01xt"})
    EXPECT_THROW(collect(dir.path(), {bad}), CollectionError);
  // An invalid set is found only when a name is tested.
  setMask(u"[ab");
  // The folder must still be empty here: with no name to test, the unclosed set goes unnoticed.
  // Writing a.txt before this call would make it throw.
  EXPECT_NO_THROW(collect(dir.path(), {u"*.txt"}));
  dir.write("a.txt", "x");
  EXPECT_THROW(collect(dir.path(), {u"*.txt"}), InvalidMaskError);
}

TEST_F(Collector, RecordsSizeAndTimes) {
  std::string path = dir.write("a.txt", "12345");
  setMtime(path, 1700000000);
  FileList list = collect(dir.path(), {u"*.txt"});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].size, 5);
  // The expected value goes through the same conversion to local time, so the result does not
  // depend on the time zone.
  EXPECT_EQ(list[0].lastwritedate, localDateTimeFromFileTime(fileTimeFromUnix(1700000000, 0)));
  // The test cannot set a creation time, so it only checks that one was recorded.
  EXPECT_GT(list[0].createdate, 0.0);
}

// The search opens a file that was regular when listed without looking again, and
// looks first at anything else: the flags must follow the records one for one.
TEST_F(Collector, TellsWhichRecordsWereRegularFiles) {
  dir.write("a.txt", "x");
  ASSERT_EQ(mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
  ASSERT_EQ(symlink("a.txt", (dir / "link.txt").c_str()), 0);
  // A link whose target is missing is still recorded but not flagged, whereas the link to a.txt
  // is. The flag therefore describes what the link leads to, not the link itself.
  ASSERT_EQ(symlink("gone", (dir / "dangling.txt").c_str()), 0);
  dir.write("skipped.doc", "x");
  FileList out;
  std::vector<bool> regular;
  lorvane::Collector(searchCriteria(), out, nullptr, &regular).searchfile(dir.path(), {u"*.txt"});
  ASSERT_EQ(regular.size(), out.size());
  std::vector<std::string> flagged;
  // Joining name and flag in one string keeps each pair together through the sort; a flag shifted
  // by one record would show up under the wrong name.
  for (std::size_t i = 0; i < out.size(); ++i)
    flagged.push_back(out[i].name.substr(dir.path().size()) + (regular[i] ? " regular" : ""));
  EXPECT_EQ(sorted(flagged), (std::vector<std::string>{"/a.txt regular", "/dangling.txt",
                                                       "/link.txt regular", "/pipe.txt"}));
}

// With several patterns the later patterns' records are appended after the walk: their
// flags must come with them.
TEST_F(Collector, RegularFlagsFollowTheRecordsOfEveryPattern) {
  dir.write("a.txt", "x");
  dir.write("sub/b.doc", "x");
  ASSERT_EQ(mkfifo((dir / "pipe.doc").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir / "sub/pipe.txt").c_str(), 0600), 0);
  dir.write("c.doc", "x");
  FileList out;
  std::vector<bool> regular;
  lorvane::Collector collector(searchCriteria(), out, nullptr, &regular);
  // The first call gives 2 + 3 + 2 records: two .txt, three .doc, then the same two .txt again.
  // The second call adds one of each kind from sub, which makes the 9 expected below. Both calls
  // append to the same two vectors.
  collector.searchfile(dir.path(), {u"*.txt", u"*.doc", u"*.txt"});
  collector.searchfile(dir / "sub", {u"*.doc", u"*.txt"});
  ASSERT_EQ(regular.size(), out.size());
  ASSERT_EQ(out.size(), 9u);
  // Only the pipes have "pipe" in their names, so the name itself tells which flag is expected.
  for (std::size_t i = 0; i < out.size(); ++i)
    EXPECT_EQ(regular[i], out[i].name.find("pipe") == std::string::npos) << out[i].name;
}

// Removes the tree below dirFd/name through descriptors: a path too long for the
// system cannot be removed by its name.
void removeTreeAt(int dirFd, const std::string& name) {
  // O_NOFOLLOW refuses a symbolic link, so the removal cannot wander out of the tree through one.
  int fd = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    std::vector<DirEntry> entries;
    // The entry under /proc/self/fd stands for the open folder and stays short however deep that
    // folder lies, so it can be listed by name.
    listDirectory("/proc/self/fd/" + std::to_string(fd), entries);
    for (const DirEntry& e : entries) {
      if (e.isDirectory)
        removeTreeAt(fd, e.name);
      else
        unlinkat(fd, e.name.c_str(), 0);
    }
    close(fd);
  }
  // A folder can only be removed once it is empty, so this comes after its contents are gone.
  unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
}

// A folder or file whose path is longer than the system allows could neither be
// listed nor opened and used to vanish from the run; now each is one failure entry
// (once, however many patterns lead to it). Built with nested folders, so this
// works for root too.
TEST_F(Collector, PathsBeyondTheSystemLimitAreReportedNotDropped) {
  // Folders below the test folder until the path is 3900 bytes long.
  std::string deep = dir.path();
  int fd = open(deep.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string top;
  while (deep.size() < 3900) {
    // Leaves one byte for the slash, so the last name lands exactly on 3,900: at 3,850 bytes room
    // is 49, and slash plus name add 50. Names stop at 200 bytes to stay within the usual limit
    // for a single name.
    std::size_t room = 3900 - deep.size() - 1;
    std::string name(std::min<std::size_t>(room, 200), 'd');
    // At 3,899 bytes only the slash would fit and the name would be empty. One "d" is used
    // instead, and the path ends at 3,901 bytes.
    if (name.empty()) name = "d";
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0700), 0);
    int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(sub, 0);
    // Only the descriptor of the deepest folder stays open. Each step works relative to it, so no
    // system call is given the long path.
    close(fd);
    fd = sub;
    deep += "/" + name;
    // Remembers the first folder made below the test folder, where the removal starts later.
    if (top.empty()) top = name;
  }
  auto writeAt = [](int at, const std::string& name) {
    int f = openat(at, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(f, 0);
    ASSERT_EQ(write(f, "x", 1), 1);
    close(f);
  };
  // With its slash, a name of this length brings the path to kMaxPathBytes + 1. The ".txt" takes 4
  // of these bytes in the file name, so the long file and the long folder end at the same length.
  const std::size_t tooLong = kMaxPathBytes - deep.size();  // name length reaching the limit
  const std::string longFile = std::string(tooLong - 4, 'f') + ".txt";
  const std::string longFolder(tooLong, 'g');
  writeAt(fd, "near.txt");
  writeAt(fd, longFile);
  writeAt(fd, std::string(tooLong - 4, 'h') + ".doc");  // too long, but not a candidate
  ASSERT_EQ(mkdirat(fd, longFolder.c_str(), 0700), 0);
  int inner = openat(fd, longFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(inner, 0);
  // This file would match the pattern, but its folder cannot be entered. The folder is reported,
  // and inner.txt gets neither a record nor an entry of its own.
  writeAt(inner, "inner.txt");
  close(inner);
  close(fd);

  failureLog().clear();
  // Giving the pattern twice doubles the record of near.txt, while each path that is too long is
  // still reported once.
  FileList list = collect(dir.path(), {u"*.txt", u"*.txt"});
  int root = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  removeTreeAt(root, top);
  close(root);

  EXPECT_EQ(names(list, dir.path()),
            (std::vector<std::string>{deep.substr(dir.path().size()) + "/near.txt",
                                      deep.substr(dir.path().size()) + "/near.txt"}));
  // An entry is the message, the system's text for the error, a bar and the full path. The reason
  // is fetched here the same way, so the wording may differ between systems.
  const std::string reason = systemErrorText(ENAMETOOLONG);
  std::vector<std::string> expected = {
      collection_messages::kPathTooLong + reason + "|" + deep + "/" + longFile,
      collection_messages::kPathTooLong + reason + "|" + deep + "/" + longFolder};
  std::vector<std::string> entries = failureLog().entries();
  EXPECT_EQ(sorted(entries), sorted(expected));
  for (const FailureEntry& e : failureLog().entriesWithKinds())
    EXPECT_EQ(e.kind, FailureKind::kReadError) << e.text;
  failureLog().clear();
}

// A folder that cannot be listed used to be skipped without a word, and a search
// that missed its files said "nothing matched".
TEST_F(Collector, FolderThatCannotBeListedIsReported) {
  // Permission bits do not stop root from listing a folder, so the failure could not be produced.
  if (geteuid() == 0) GTEST_SKIP() << "root lists every folder";
  dir.write("open/a.txt", "x");
  dir.write("locked/b.txt", "x");
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0), 0);
  failureLog().clear();
  FileList list = collect(dir.path(), {u"*.txt", u"*.log"});
  // Gives the access back before the checks, so the temporary folder can be cleaned up.
  chmod((dir / "locked").c_str(), 0700);
  EXPECT_EQ(names(list, dir.path()), std::vector<std::string>{"/open/a.txt"});
  // The / binds tighter than +, so the path of the locked folder is built first and then appended
  // after the bar. One entry is expected although two patterns were searched.
  EXPECT_EQ(failureLog().entries(),
            std::vector<std::string>{collection_messages::kFolderUnreadable +
                                     systemErrorText(EACCES) + "|" + dir / "locked"});
  ASSERT_EQ(failureLog().count(), 1u);
  EXPECT_EQ(failureLog().entriesWithKinds()[0].kind, FailureKind::kReadError);
  failureLog().clear();
}

}  // namespace
}  // namespace lorvane

namespace lorvane {
namespace {

// Collection as one walk per pattern: the order the file list must keep.
void walkPerPattern(const std::string& dir, FileMask& mask, FileList& out) {
  std::vector<DirEntry> entries;
  // A folder that cannot be listed is passed over without an entry here; this reference walk
  // serves only for names and order.
  if (!listDirectory(dir, entries)) return;
  for (const DirEntry& e : entries) {
    // Links to files are tested like files, real folders are entered, and links to folders fall
    // through both branches. A folder is entered at its place in the listing, so its files come
    // between those of its parent.
    if (!e.isDirectory && !e.isLinkToDirectory) {
      if (mask.matches(utf8ToUtf16(e.name))) filterfile(dir, e, searchCriteria(), out);
    } else if (e.isDirectory) {
      walkPerPattern(dir + "/" + e.name, mask, out);
    }
  }
}
// The nesting sets the order to be matched: all patterns of the first folder, then all of the
// second, and within one pattern the order of the walk.
FileList collectPerPattern(const std::vector<std::string>& folders,
                           const std::vector<std::u16string>& patterns) {
  FileList out;
  for (const std::string& folder : folders) {
    // The pattern is copied because it is overwritten by the merged one. Each * becomes the whole
    // mask: "*.txt" with the mask "[a-m]*" turns into "[a-m]*.txt".
    for (std::u16string p : patterns) {
      if (searchCriteria().filename.use) {
        std::u16string merged;
        for (char16_t c : p)
          merged += c == u'*' ? searchCriteria().filename.filterstr : std::u16string(1, c);
        p = merged;
      }
      FileMask mask(p);
      walkPerPattern(folder, mask, out);
    }
  }
  return out;
}

std::vector<std::string> allNames(const FileList& list) {
  std::vector<std::string> out;
  for (const auto& f : list) out.push_back(f.name);
  return out;
}

// The tree is walked once for all patterns now; the candidates and their order are
// those of one walk per pattern, duplicates included, on both shared corpora.
TEST(OneWalk, SameCandidatesInTheSameOrderAsOneWalkPerPattern) {
  const std::string corpus = LORVANE_CORPUS_DIR;
  const std::string newKinds = corpus + "/../corpus-new-kinds";
  if (!directoryExists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  // "*.txt" stands here twice on purpose of the duplicates check: its files must be listed again
  // at the second place as well.
  const std::vector<std::u16string> all = {u"*.doc", u"*.docx", u"*.wps",  u"*.xls",  u"*.xlsx",
                                           u"*.pdf", u"*.txt",  u"*.pptx", u"*.ppt",  u"*.dps",
                                           u"*.odt", u"*.ods",  u"*.odp",  u"*.fodt", u"*.fods",
                                           u"*.et",  u"*.rtf",  u"*.ofd",  u"*.txt",  u"*.md"};
  // The corpus appears twice and its docx folder once more by itself, so the same files are
  // reached through several starting folders.
  std::vector<std::string> folders = {corpus, corpus + "/docx", corpus};
  if (directoryExists(newKinds)) folders.push_back(newKinds);
  struct Case {
    std::vector<std::u16string> patterns;
    std::u16string mask;
  };
  const std::vector<Case> cases = {
      {all, u""},
      {{u"*.pdf"}, u""},
      {{u"*.xlsx", u"*.doc", u"*.xls"}, u""},
      {all, u"*a*"},
      {{u"*.docx", u"*.txt"}, u"[a-m]*"},
  };
  for (const Case& c : cases) {
    searchCriteria() = SearchCriteria{};
    searchCriteria().filename.use = !c.mask.empty();
    searchCriteria().filename.filterstr = c.mask;
    const FileList expected = collectPerPattern(folders, c.patterns);
    FileList got;
    lorvane::Collector collector(searchCriteria(), got);
    for (const std::string& folder : folders) collector.searchfile(folder, c.patterns);
    // Two empty lists would also be equal, so the reference must have found something for the
    // comparison to count.
    EXPECT_GT(expected.size(), 0u);
    EXPECT_EQ(allNames(got), allNames(expected)) << utf16ToUtf8(c.mask);
    // A difference in length is already reported by the comparison of names; the smaller size
    // keeps the loop within both lists.
    for (std::size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
      EXPECT_EQ(got[i].size, expected[i].size);
      EXPECT_EQ(got[i].lastwritedate, expected[i].lastwritedate);
    }
  }
  // This test has no fixture to reset the shared criteria, so it clears the last mask itself.
  searchCriteria() = SearchCriteria{};
}

// The seven .txt files lie one to four levels deep, so each depth limit gives a different result:
// a.txt is at level 1, one/two/three/e.txt at level 4.
class WalkControls : public ::testing::Test {
 protected:
  void SetUp() override {
    searchCriteria() = SearchCriteria{};
    dir.write("a.txt", "x");
    dir.write("b.log.txt", "x");
    dir.write("one/c.txt", "x");
    dir.write("one/two/d.txt", "x");
    dir.write("one/two/three/e.txt", "x");
    dir.write("skip/f.txt", "x");
    dir.write("node_modules/g.txt", "x");
  }
  std::vector<std::string> collect(WalkOptions options, const std::string& from = {}) {
    FileList out;
    lorvane::Collector collector(searchCriteria(), out);
    // The options must be set before searchfile, which does the whole walk in that one call.
    collector.setWalkOptions(std::move(options));
    collector.searchfile(from.empty() ? dir.path() : from, {u"*.txt"});
    return sorted(names(out, dir.path()));
  }
  TempDir dir;
};

TEST_F(WalkControls, PatternsDepthAndExclusions) {
  struct Case {
    WalkOptions options;
    std::vector<std::string> expected;
  };
  // collect() returns sorted names and the expected lists are compared as written, so they have to
  // be in byte order.
  const std::vector<std::string> every = {"/a.txt",     "/b.log.txt",     "/node_modules/g.txt",
                                          "/one/c.txt", "/one/two/d.txt", "/one/two/three/e.txt",
                                          "/skip/f.txt"};
  auto opts = [](std::vector<std::string> globs, std::vector<std::string> files,
                 std::vector<std::string> folders, int depth) {
    WalkOptions o;
    o.globs = std::move(globs);
    o.excludeFiles = std::move(files);
    o.excludeFolders = std::move(folders);
    o.maxDepth = depth;
    return o;
  };
  const std::vector<Case> cases = {
      {opts({}, {}, {}, -1), every},
      {opts({"[ab]*"}, {}, {}, -1), {"/a.txt", "/b.log.txt"}},
      {opts({"*.log.*", "c.*"}, {}, {}, -1), {"/b.log.txt", "/one/c.txt"}},
      {opts({"one/two/*"}, {}, {}, -1), {"/one/two/d.txt", "/one/two/three/e.txt"}},
      {opts({"!*.log.txt", "!skip"}, {}, {}, -1),
       {"/a.txt", "/node_modules/g.txt", "/one/c.txt", "/one/two/d.txt", "/one/two/three/e.txt"}},
      {opts({}, {"?.txt"}, {}, -1), {"/b.log.txt"}},
      {opts({}, {}, {"node_*", "two"}, -1), {"/a.txt", "/b.log.txt", "/one/c.txt", "/skip/f.txt"}},
      {opts({}, {}, {}, 1), {"/a.txt", "/b.log.txt"}},
      {opts({}, {}, {}, 2),
       {"/a.txt", "/b.log.txt", "/node_modules/g.txt", "/one/c.txt", "/skip/f.txt"}},
      {opts({}, {}, {}, 0), {}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(collect(cases[i].options), cases[i].expected) << "case " << i;
}

TEST_F(WalkControls, FollowEntersLinksOnceAndStopsAtLoops) {
  ASSERT_EQ(symlink(dir.path().c_str(), (dir / "one/up").c_str()), 0);        // a loop
  ASSERT_EQ(symlink((dir / "one/two").c_str(), (dir / "again").c_str()), 0);  // reached twice
  TempDir outside;
  outside.write("h.txt", "x");
  ASSERT_EQ(symlink(outside.path().c_str(), (dir / "out").c_str()), 0);
  ASSERT_EQ(symlink((dir / "a.txt").c_str(), (dir / "link.txt").c_str()), 0);
  // Without follow the links to folders are left alone, as before.
  std::vector<std::string> plain = collect({});
  EXPECT_EQ(plain.size(), 8u);  // the seven files and the link to a.txt
  WalkOptions follow;
  follow.follow = true;
  std::vector<std::string> loops;
  // Collects the path of the link that closes a loop, not the folder it points to.
  follow.loopFound = [&loops](const std::string& p) { loops.push_back(p); };
  FileList out;
  lorvane::Collector collector(searchCriteria(), out);
  collector.setWalkOptions(follow);
  collector.searchfile(dir.path(), {u"*.txt", u"*.txt"});
  std::vector<std::string> got = names(out, dir.path());
  // Every file once per pattern: d.txt and e.txt either directly or through "again",
  // a.txt either directly or through its link; h.txt through "out".
  ASSERT_EQ(got.size(), 2 * 8u) << ::testing::PrintToString(got);
  // The length check above must come first: it stops the test before begin() + 8 could run past
  // the end. Eight distinct names are the seven files and h.txt.
  std::set<std::string> once(got.begin(), got.begin() + 8);
  EXPECT_EQ(once.size(), 8u);
  // Both patterns must give the same names in the same order, including which of two routes to a
  // file was taken.
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 8),
            std::vector<std::string>(got.begin() + 8, got.end()));
  EXPECT_EQ(std::count(got.begin(), got.end(), "/out/h.txt"), 2);
  // Only the link back to a folder above it counts as a loop, and it is reported once for both
  // patterns. "again" merely leads to a folder reached twice and is not reported.
  EXPECT_EQ(loops, std::vector<std::string>{dir / "one/up"});
}

}  // namespace
}  // namespace lorvane
