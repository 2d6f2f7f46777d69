#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "core/match_file.h"
#include "core/my_thread.h"
#include "matchers/document_kind.h"
#include "matchers/excel_matcher.h"
#include "matchers/failure_log.h"
#include "matchers/ofd_matcher.h"
#include "matchers/opendocument_matcher.h"
#include "matchers/pdf_matcher.h"
#include "matchers/rtf_matcher.h"
#include "matchers/shared_flags.h"
#include "matchers/slides_matcher.h"
#include "matchers/text_matcher.h"
#include "test_support.h"

namespace lorvane {
namespace {

using testing::TempDir;

constexpr auto kRunDeadline = std::chrono::seconds(60);

// Records every callback, and every failure entry as it lands, as one line each, and
// checks that no two callbacks ever overlap.
class RecordingEvents : public SearchEvents {
 public:
  std::vector<std::string> log;
  std::vector<std::string> found;
  std::string error;
  bool overlapped = false;
  std::function<void()> onCounts;        // run inside showfilecounts, e.g. to delete files
  std::function<void()> onFinish;        // run inside showfinishes, e.g. to press stop
  std::vector<std::int32_t> collecting;  // the counts reported during the walk

  void showcollecting(std::int32_t n) override {
    Inside inside(*this);
    collecting.push_back(n);
    if (!log.empty()) log.push_back("collecting after " + log.back());
  }

  void showfilecounts(std::int32_t n) override {
    Inside inside(*this);
    log.push_back("count " + std::to_string(n));
    if (onCounts) onCounts();
  }
  void showfinishes(std::int32_t n) override {
    Inside inside(*this);
    log.push_back("done " + std::to_string(n));
    if (onFinish) onFinish();
  }
  void addlist(const Tfileinfo& f) override {
    Inside inside(*this);
    log.push_back("match " + f.name);
    found.push_back(f.name);
  }
  void runEnded(const std::string& e) override {
    Inside inside(*this);
    log.push_back("end");
    error = e;
  }

  // One run with the given number of matching threads, to its end; the failure
  // entries join the log as they land.
  void runSearch(bool uselist, const std::string& folders, const std::u16string& patterns,
                 const std::u16string& texts, int workers = 1) {
    failureLog().setListener(
        [this](const FailureEntry& entry) { log.push_back("fail " + entry.text); });
    TMyThread::setWorkers(workers);
    TMyThread::Create(*this, uselist, folders, patterns, texts);
    const bool ended = TMyThread::waitUntilAllRunsEnded(kRunDeadline);
    failureLog().setListener(nullptr);
    ASSERT_TRUE(ended) << "the run did not end within a minute";
    TMyThread::waitForEnd();
  }

 private:
  struct Inside {
    RecordingEvents& events;
    explicit Inside(RecordingEvents& e) : events(e) {
      if (e.inside_.fetch_add(1) != 0) e.overlapped = true;
    }
    ~Inside() { events.inside_.fetch_sub(1); }
  };
  std::atomic<int> inside_{0};
};

class Worker : public ::testing::Test {
 protected:
  void SetUp() override {
    searchCriteria() = SearchCriteria{};
    fileList().clear();
    failureLog().clear();
    stopFlag = false;
    matchCaseFlag = true;
  }
  void TearDown() override { TMyThread::setWorkers(0); }
  TempDir dir;
};

TEST_F(Worker, CollectsSearchesAndReportsInOrder) {
  dir.write("a.txt", "the contract");
  dir.write("sub/b.txt", "nothing here");
  dir.write("sub/c.log", "contract too");
  for (int workers : {1, 3}) {
    SCOPED_TRACE(workers);
    RecordingEvents ev;
    ev.runSearch(false, dir.path(), u"*.txt,*.log", u"contract", workers);
    EXPECT_FALSE(ev.overlapped);
    EXPECT_TRUE(ev.error.empty());
    ASSERT_EQ(ev.log.front(), "count 3");
    EXPECT_EQ(ev.log.back(), "end");
    EXPECT_EQ(ev.found.size(), 2u);
    // Each match is reported right after the progress of its own file.
    for (std::size_t i = 0; i < ev.log.size(); ++i) {
      if (ev.log[i].starts_with("match ")) {
        EXPECT_TRUE(ev.log[i - 1].starts_with("done "));
      }
    }
    EXPECT_NE(std::find(ev.log.begin(), ev.log.end(), "done 3"), ev.log.end());
    EXPECT_EQ(ev.found.back(), dir.path() + "/sub/c.log");
  }
}

// The walk reports the candidates counted so far, from its first folder on and never
// after the final count.
TEST_F(Worker, TheWalkReportsItsCountSoFar) {
  for (int i = 0; i < 5; ++i) dir.write("d" + std::to_string(i) + "/f.txt", "x");
  RecordingEvents ev;
  ev.runSearch(false, dir.path(), u"*.txt", u"x");
  ASSERT_FALSE(ev.collecting.empty()) << "nothing was reported during the walk";
  EXPECT_EQ(ev.collecting.front(), 0);
  EXPECT_TRUE(std::is_sorted(ev.collecting.begin(), ev.collecting.end()));
  EXPECT_LE(ev.collecting.back(), 5);
  ASSERT_FALSE(ev.log.empty());
  EXPECT_EQ(ev.log.front(), "count 5") << "a walk count came after the final count";
}

// A candidate that vanished after collection, a folder or a pipe under a listed name:
// counted, never searched, and silent, whatever the number of threads.
TEST_F(Worker, VanishedFilesAndNonFilesAreCountedButNeverReported) {
  dir.write("there.jpg", "needle");  // list mode sends any extension to the text matcher
  std::filesystem::create_directories(dir / "folder.txt");
  ASSERT_EQ(mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
  for (int workers : {1, 4}) {
    SCOPED_TRACE(workers);
    failureLog().clear();
    fileList() = {Tfileinfo{dir / "deleted.txt", 1, 0, 0}, Tfileinfo{dir / "folder.txt", 1, 0, 0},
                  Tfileinfo{dir / "pipe.txt", 1, 0, 0},  // would hang if it were opened
                  Tfileinfo{dir / "gone.xlsx", 1, 0, 0}, Tfileinfo{dir / "there.jpg", 1, 0, 0}};
    RecordingEvents ev;
    ev.runSearch(true, "", u"", u"needle", workers);
    EXPECT_EQ(ev.log, (std::vector<std::string>{"count 5", "done 1", "done 2", "done 3", "done 4",
                                                "done 5", "match " + (dir / "there.jpg"), "end"}));
    EXPECT_EQ(failureLog().count(), 0u);
  }
}

// A pipe under a document's name would block a reader, and opening one releases a
// writer waiting for a reader: it is never opened, whether it was collected or
// listed, while a regular file is opened once, with no test before it.
TEST_F(Worker, PipesAreSkippedNotOpened) {
  ASSERT_EQ(mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
  dir.write("real.txt", "x");
  const int opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(opens, 0);
  ASSERT_GE(inotify_add_watch(opens, (dir / "pipe.txt").c_str(), IN_OPEN), 0);
  for (int workers : {1, 3}) {
    SCOPED_TRACE(workers);
    RecordingEvents collected;
    collected.runSearch(false, dir.path(), u"*.txt", u"x", workers);
    EXPECT_EQ(collected.found, std::vector<std::string>{dir / "real.txt"});
    EXPECT_EQ(collected.log.front(), "count 2");
    fileList() = {Tfileinfo{dir / "pipe.txt", 0, 0, 0}, Tfileinfo{dir / "real.txt", 1, 0, 0}};
    RecordingEvents listed;
    listed.runSearch(true, "", u"", u"x", workers);
    EXPECT_EQ(listed.found, std::vector<std::string>{dir / "real.txt"});
  }
  char event[4096];
  EXPECT_LT(read(opens, event, sizeof event), 0) << "the pipe was opened";
  close(opens);
  EXPECT_EQ(failureLog().count(), 0u);
}

TEST_F(Worker, StopTakesEffectAfterTheCurrentFile) {
  for (int i = 0; i < 5; ++i) dir.write("f" + std::to_string(i) + ".txt", "x");
  RecordingEvents ev;
  ev.onFinish = [] { stopFlag = true; };
  ev.runSearch(false, dir.path(), u"*.txt", u"x");
  ASSERT_EQ(ev.log.size(), 4u);
  EXPECT_EQ(ev.log[0], "count 5");
  EXPECT_EQ(ev.log[1], "done 1");
  EXPECT_TRUE(ev.log[2].starts_with("match "));
  EXPECT_EQ(ev.log[3], "end");
}

// A run's match case is the front end's as it was when the run started: rewriting the
// flag during the run (a stop press does) changes nothing for the run's files.
TEST_F(Worker, TheMatchCaseOfARunIsFixedWhenItStarts) {
  for (int i = 0; i < 3; ++i) fileList().push_back({dir.write("f" + std::to_string(i), "ABC"), 3});
  for (int workers : {1, 3}) {
    RecordingEvents ev;
    matchCaseFlag = false;
    ev.onFinish = [] { matchCaseFlag = true; };
    ev.runSearch(true, "", u"", u"abc", workers);
    EXPECT_EQ(ev.found, (std::vector<std::string>{dir / "f0", dir / "f1", dir / "f2"})) << workers;
  }
}

TEST_F(Worker, EmptyCollectionEndsAtOnce) {
  for (int workers : {1, 4}) {
    RecordingEvents ev;
    ev.runSearch(false, dir.path(), u"*.txt", u"x", workers);
    EXPECT_EQ(ev.log, (std::vector<std::string>{"count 0", "end"}));
  }
}

TEST_F(Worker, CollectionErrorEndsTheRunWithItsMessage) {
  dir.write("a.txt", "x");
  RecordingEvents ev;
  ev.runSearch(false, dir.path() + ";" + dir.path() + "/vanished", u"*.txt", u"x");
  EXPECT_EQ(ev.log, (std::vector<std::string>{"end"}));  // no count shown, nothing searched
  EXPECT_NE(ev.error.find("vanished"), std::string::npos);

  searchCriteria().filename = {true, u"[ab"};
  RecordingEvents ev2;
  ev2.runSearch(false, dir.path(), u"*.txt", u"x");
  EXPECT_EQ(ev2.log, (std::vector<std::string>{"end"}));
  EXPECT_FALSE(ev2.error.empty());
}

TEST_F(Worker, SameFileCollectedTwiceIsReportedTwice) {
  dir.write("sub/a.txt", "x");
  RecordingEvents ev;
  ev.runSearch(false, dir.path() + ";" + dir.path() + "/sub", u"*.txt", u"x", 2);
  EXPECT_EQ(ev.found.size(), 2u);
}

// A stop used to wait for the file in progress, which could take minutes. Now the
// front end abandons the run: not one callback of it runs afterwards (runEnded
// included), its threads end by themselves, and the next run is unaffected.
TEST_F(Worker, AbandonedRunIsNeverHeardFromAgain) {
  for (int i = 0; i < 200; ++i) dir.write(std::string("f") + std::to_string(i) + ".txt", "x");
  for (int workers : {1, 4}) {
    SCOPED_TRACE(workers);
    TMyThread::setWorkers(workers);
    RecordingEvents ev;
    ev.onFinish = [] { TMyThread::abandon(); };  // the stop press, after the first file
    failureLog().setListener([&](const FailureEntry& e) { ev.log.push_back("fail " + e.text); });
    TMyThread::Create(ev, false, dir.path(), u"*.txt", u"x");
    const bool ended = TMyThread::waitUntilAllRunsEnded(kRunDeadline);
    failureLog().setListener(nullptr);
    ASSERT_TRUE(ended) << "the abandoned worker did not end";
    TMyThread::waitForEnd();
    EXPECT_EQ(ev.log, (std::vector<std::string>{"count 200", "done 1"}));

    RecordingEvents next;
    next.runSearch(false, dir.path(), u"*.txt", u"x", workers);
    EXPECT_EQ(next.found.size(), 200u);
    EXPECT_EQ(next.log.back(), "end");
  }
}

// The window rewrites the criteria and the file list for its next run while an
// abandoned worker may still be going: a worker works on its own copies.
TEST_F(Worker, WorkerOwnsItsCriteriaAndFileList) {
  dir.write("a1.txt", "x");
  dir.write("a2.txt", "x");
  dir.write("b.txt", "x");
  searchCriteria().filename = {true, u"a*"};
  RecordingEvents ev;
  TMyThread::Create(ev, false, dir.path(), u"*.txt", u"x");
  searchCriteria().filename = {true, u"b"};  // the front end is free to write again
  ASSERT_TRUE(TMyThread::waitUntilAllRunsEnded(kRunDeadline));
  TMyThread::waitForEnd();
  std::sort(ev.found.begin(), ev.found.end());
  EXPECT_EQ(ev.found, (std::vector<std::string>{dir / "a1.txt", dir / "a2.txt"}));

  fileList() = {Tfileinfo{dir / "b.txt", 1, 0, 0}};
  RecordingEvents listed;
  TMyThread::Create(listed, true, "", u"", u"x");
  fileList() = {Tfileinfo{dir / "a1.txt", 1, 0, 0}, Tfileinfo{dir / "a2.txt", 1, 0, 0}};
  ASSERT_TRUE(TMyThread::waitUntilAllRunsEnded(kRunDeadline));
  TMyThread::waitForEnd();
  EXPECT_EQ(listed.found, std::vector<std::string>{dir / "b.txt"});
}

// A generated tree of every kind: matches and misses, text in three encodings, files
// large enough to finish out of order, damaged workbooks and PDFs that fail, and
// files deleted between collection and matching.
class MixedTree {
 public:
  explicit MixedTree(const TempDir& dir) : dir_(dir) {
    std::mt19937 rng(20240611);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const std::string filler(2048, 'x');
    for (int i = 0; i < 300; ++i) {
      const std::string sub = std::string("d") + std::to_string(i % 7) + "/";
      const std::string name = sub + "f" + std::to_string(i);
      const bool hit = pick(3) == 0;
      switch (pick(8)) {
        case 0: {  // a large file, slow among small ones
          std::string body;
          for (int k = pick(1500) + 200; k > 0; --k) body += filler;
          if (hit) body.insert(body.size() / 2, "合同");
          dir_.write(name + ".txt", body);
          break;
        }
        case 1: {  // UTF-16 LE with its mark
          std::string body = "\xFF\xFE";
          for (char16_t c : std::u16string(hit ? u"一份合同" : u"一份协议")) {
            body.push_back(static_cast<char>(c & 0xFF));
            body.push_back(static_cast<char>(c >> 8));
          }
          dir_.write(name + ".txt", body);
          break;
        }
        case 2:  // GBK: 合同 is B A CF CD AC
          dir_.write(name + ".log", hit ? "a \xBA\xCF\xCD\xAC b" : "a \xD0\xAD\xD2\xE9 b");
          break;
        case 3:
          dir_.write(name + ".xlsx", "PK\x03\x04 not really a workbook " + std::to_string(i));
          break;
        case 4:
          dir_.write(name + ".xls", std::string(600, static_cast<char>(i)));
          break;
        case 5:
          dir_.write(name + ".pdf", "%PDF-1.4 damaged " + std::to_string(i));
          break;
        case 6:  // deleted once collected
          vanishing_.push_back(dir_.write(name + ".txt", "合同"));
          break;
        default:
          dir_.write(name + ".txt", hit ? "开头 合同 结尾" : "开头 结尾");
          break;
      }
    }
  }

  // What one run over the tree told its front end.
  struct Record {
    std::vector<std::string> log;  // callbacks and failure entries
    std::vector<std::string> found;
    std::string error;
    bool overlapped = false;
  };

  // One run over the tree with the given number of threads; onFinish, when given,
  // runs inside each showfinishes with the log so far.
  Record run(int workers,
             std::function<void(const std::vector<std::string>& log)> onFinish = {}) const {
    RecordingEvents ev;
    ev.onCounts = [this] {
      for (const std::string& p : vanishing_) std::filesystem::remove(p);
    };
    if (onFinish) ev.onFinish = [&ev, onFinish] { onFinish(ev.log); };
    ev.runSearch(false, dir_.path(), u"*.txt,*.log,*.xlsx,*.xls,*.pdf", u"合同", workers);
    for (const std::string& p : vanishing_) dir_.write(p.substr(dir_.path().size() + 1), "合同");
    return {ev.log, ev.found, ev.error, ev.overlapped};
  }

 private:
  const TempDir& dir_;
  std::vector<std::string> vanishing_;
};

// However many threads match, the front end hears exactly what one thread tells it:
// the same callbacks and failure entries, in the same order.
TEST_F(Worker, AnyNumberOfThreadsGivesTheEventsOfOne) {
  MixedTree tree(dir);
  const MixedTree::Record one = tree.run(1);
  ASSERT_TRUE(one.error.empty()) << one.error;
  ASSERT_GT(one.found.size(), 20u);
  const std::vector<std::string> entries = failureLog().entries();
  ASSERT_GT(entries.size(), 20u) << "the damaged files fail";
  EXPECT_EQ(std::count_if(one.log.begin(), one.log.end(),
                          [](const std::string& l) { return l.starts_with("done "); }),
            300);
  for (int workers : {2, 3, 8}) {
    SCOPED_TRACE(workers);
    failureLog().clear();
    const MixedTree::Record many = tree.run(workers);
    EXPECT_FALSE(many.overlapped);
    EXPECT_EQ(many.log, one.log);
    EXPECT_EQ(failureLog().entries(), entries);
  }
}

// A stop with several threads ends the run where one thread would have ended it:
// after the file whose turn it was (the files in progress are finished unheard).
TEST_F(Worker, StopWithSeveralThreadsEndsWhereOneThreadWould) {
  MixedTree tree(dir);
  const MixedTree::Record full = tree.run(1);
  for (int stopAt : {1, 40, 170}) {
    const std::string last = "done " + std::to_string(stopAt);
    std::vector<std::string> expected;
    for (const std::string& line : full.log) {
      expected.push_back(line);
      if (line == last) break;
    }
    // The stopped file's match stays; nothing after it.
    if (full.log[expected.size()].starts_with("match "))
      expected.push_back(full.log[expected.size()]);
    expected.push_back("end");
    for (int workers : {1, 4}) {
      SCOPED_TRACE(last + ", " + std::to_string(workers) + " threads");
      const MixedTree::Record stopped =
          tree.run(workers, [last](const std::vector<std::string>& log) {
            if (log.back() == last) stopFlag = true;
          });
      stopFlag = false;
      EXPECT_EQ(stopped.log, expected);
    }
  }
}

TEST(DocumentKinds, SevenExtensionsInAnyCaseAndTextForTheRest) {
  using K = DocumentKind;
  EXPECT_EQ(documentKindOf("/x/REPORT.PDF"), K::kPdf);
  EXPECT_EQ(documentKindOf("/x/notes.Txt"), K::kText);
  for (const char* p : {"/x/data.csv", "/x/README", "/x/a.xlsm", "/x.pdf/README", "/x/a.pdf.bak"})
    EXPECT_EQ(documentKindOf(p), K::kText) << p;
  EXPECT_EQ(documentKindOf("/x/a.doc"), K::kWordOrWps);
  EXPECT_EQ(documentKindOf("/x/B.DOCX"), K::kWordOrWps);
  EXPECT_EQ(documentKindOf("/x/a.wps"), K::kWps);
  EXPECT_EQ(documentKindOf("/x/a.xls"), K::kWorkbook);
  EXPECT_EQ(documentKindOf("/x/B.XLSX"), K::kWorkbook);
}

TEST(DocumentKinds, FurtherKindsGoToTheirReadersOtherCustomExtensionsStayText) {
  using K = DocumentKind;
  const std::pair<const char*, K> kinds[] = {
      {"/x/a.pptx", K::kSlides},
      {"/x/a.PPSX", K::kSlides},
      {"/x/a.potx", K::kSlides},
      {"/x/a.ppt", K::kSlides},
      {"/x/a.Pps", K::kSlides},
      {"/x/a.dps", K::kSlides},
      {"/x/a.odt", K::kOpenDocument},
      {"/x/a.ODP", K::kOpenDocument},
      {"/x/a.ott", K::kOpenDocument},
      {"/x/a.otp", K::kOpenDocument},
      {"/x/a.fodt", K::kOpenDocument},
      {"/x/a.fodp", K::kOpenDocument},
      {"/x/a.ods", K::kOpenDocumentSheet},
      {"/x/a.ots", K::kOpenDocumentSheet},
      {"/x/a.FODS", K::kOpenDocumentSheet},
      {"/x/a.et", K::kWorkbook},
      {"/x/a.ETT", K::kWorkbook},
      {"/x/a.rtf", K::kRtf},
      {"/x/a.ofd", K::kOfd},
  };
  for (const auto& [path, kind] : kinds) EXPECT_EQ(documentKindOf(path), kind) << path;
  for (const char* p : {"/x/a.log", "/x/a.md", "/x/a.odg", "/x/a.pptm.bak", "/x/a.ofd.txt"})
    EXPECT_EQ(documentKindOf(p), K::kText) << p;
}

// Every row names the kind it stands for, travels as its own byte, and every kind but
// text is read in a helper; every extension names exactly one kind.
TEST(DocumentKinds, TheRegistryHasOneRowPerKindAndEachExtensionOnce) {
  std::set<std::u16string> seen;
  for (const DocumentKindRow& row : documentKinds()) {
    EXPECT_EQ(&documentKindRow(row.kind), &row) << row.name;
    EXPECT_EQ(documentKindFromByte(documentKindByte(row.kind)), row.kind) << row.name;
    EXPECT_EQ(row.inHelper, row.kind != DocumentKind::kText) << row.name;
    EXPECT_NE(row.read, nullptr) << row.name;
    for (const char16_t* e : row.extensions) EXPECT_TRUE(seen.insert(e).second) << row.name;
  }
  EXPECT_FALSE(documentKindFromByte(static_cast<std::uint8_t>(kDocumentKindCount)));
}

TEST(WorkerCount, ZeroMeansOnePerOnlineProcessor) {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  EXPECT_EQ(TMyThread::workerCount(0), std::clamp<long>(online, 1, TMyThread::kMaxWorkers));
  EXPECT_EQ(TMyThread::workerCount(3), 3);
  EXPECT_EQ(TMyThread::workerCount(1000), TMyThread::kMaxWorkers);
}

}  // namespace
}  // namespace lorvane
