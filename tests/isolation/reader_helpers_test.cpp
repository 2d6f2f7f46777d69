#include "isolation/reader_helpers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "core/my_thread.h"
#include "core/search_events.h"
#include "matchers/document_kind.h"
#include "matchers/failure_log.h"
#include "test_support.h"
#include "tests/pdf/pdf_writer.h"

namespace lorvane {
namespace {

using Clock = std::chrono::steady_clock;
using testing::TempDir;

using testing::kSanitized;

constexpr const char* kMessage = "读取器出错，文件没有被搜索。|";

// A short time limit and a small memory limit.
constexpr ReadLimits kTestLimits{2, 256ull << 20};

// The helper with the misbehaving readers, with those limits for the runs.
ReaderHelperSettings testSettings() {
  ReaderHelperSettings s;
  s.program = LORVANE_MISBEHAVING_READER;
  s.timeoutSeconds = kTestLimits.fileTimeoutSeconds;
  s.memoryLimitBytes = kTestLimits.memoryLimitBytes;
  return s;
}

// The file read by the reader of kind in this thread's helper, as a run asks for it.
bool helperMatch(DocumentKind kind, const std::string& path, const std::u16string& texts,
                 bool matchCase = true, ReadNotes* notes = nullptr) {
  ReadNotes ignored;
  return matchInHelper(kind, path, RunRequest::forTexts(texts, matchCase, kTestLimits),
                       notes ? *notes : ignored);
}

class ReaderHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    setReaderHelperSettings(testSettings());
    endThisThreadsHelper();
    failureLog().clear();
    report_ = dir_.write("report.pdf", testing::makePdf({{"Annual report"}}));
  }
  void TearDown() override {
    endThisThreadsHelper();
    setReaderHelperSettings(ReaderHelperSettings{});
  }

  // The file after a failed one is read by a fresh helper, with nothing logged.
  void expectNextFileSearched(const std::string& after) {
    std::size_t before = failureLog().count();
    EXPECT_TRUE(helperMatch(DocumentKind::kPdf, report_, u"Annual")) << "after " << after;
    EXPECT_EQ(failureLog().count(), before) << "after " << after;
  }

  // The one entry a test of a misbehaving helper asks for: "reason" of "path".
  std::string onlyEntry() {
    std::vector<std::string> entries = failureLog().entries();
    return entries.size() == 1 ? entries[0] : std::to_string(entries.size()) + " entries";
  }
  // Its kind ("none" without exactly one entry).
  std::string onlyEntrysKind() {
    std::vector<FailureEntry> entries = failureLog().entriesWithKinds();
    return entries.size() == 1 ? failureKindName(entries[0].kind) : "none";
  }

  TempDir dir_;
  std::string report_;
};

TEST_F(ReaderHelpers, FailingHelperCostsOneEntryAndIsReplaced) {
  struct Case {
    const char* name;
    std::string reason;
    FailureKind kind;
  };
  const Case cases[] = {
      {"x.crash.pdf", "reader crashed (signal 11)", FailureKind::kOther},
      {"x.hang.pdf", "timed out after 2 s", FailureKind::kTimedOut},
      {"x.hog.pdf", "out of memory", FailureKind::kTooLarge},
      {"x.faultafteroom.pdf", "out of memory", FailureKind::kTooLarge},
      {"x.exit.pdf", "reader exited with status 7", FailureKind::kOther},
      {"x.garbage.pdf", "the reader sent a malformed reply", FailureKind::kOther},
  };
  for (const Case& c : cases) {
    if (kSanitized && c.kind == FailureKind::kTooLarge) continue;
    failureLog().clear();
    std::string path = dir_.write(c.name, "%PDF-1.4\n");
    auto start = Clock::now();
    EXPECT_FALSE(helperMatch(DocumentKind::kPdf, path, u"Annual")) << c.name;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30)) << c.name;
    EXPECT_EQ(onlyEntry(), kMessage + c.reason + "|" + path) << c.name;
    EXPECT_EQ(onlyEntrysKind(), failureKindName(c.kind)) << c.name;
    expectNextFileSearched(c.name);
  }
}

TEST_F(ReaderHelpers, OneHelperServesManyFilesAndTheMatchersOwnEntriesComeBack) {
  std::string damaged = dir_.write("damaged.pdf", "not a PDF at all");
  std::string pid;
  for (int i = 0; i < 3; ++i) {
    failureLog().clear();
    ASSERT_FALSE(helperMatch(DocumentKind::kPdf, dir_.write("x.parent.pdf", ""), u"x"));
    std::string entry = onlyEntry();
    if (i > 0) {
      EXPECT_EQ(entry, pid) << "the helper was not reused";
    }
    pid = entry;
    // Its parent is this process (its number is checked by the helper itself).
    EXPECT_TRUE(entry.ends_with("|" + std::to_string(getpid()))) << entry;
  }
  failureLog().clear();
  EXPECT_FALSE(helperMatch(DocumentKind::kPdf, damaged, u"Annual"));
  EXPECT_EQ(onlyEntry(), "处理pdf文件失败。|File not in PDF format or corrupted|" + damaged);
  EXPECT_EQ(onlyEntrysKind(), "damaged") << "the kind comes back with the helper's entry";
  // The run's match case reaches the helper with every file.
  EXPECT_TRUE(helperMatch(DocumentKind::kPdf, report_, u"ANNUAL", false));
  EXPECT_FALSE(helperMatch(DocumentKind::kPdf, report_, u"ANNUAL", true));
}

// The kind is decided in the helper and comes back with the entry as it was decided,
// never guessed again from the entry's text.
TEST_F(ReaderHelpers, EveryKindComesBackAsTheHelperDecidedIt) {
  EXPECT_FALSE(helperMatch(DocumentKind::kPdf, dir_.write("x.kinds.pdf", ""), u"x"));
  std::vector<FailureEntry> expected;
  for (FailureKind kind : kFailureKinds)
    expected.push_back({std::string("kind|") + failureKindName(kind), kind});
  EXPECT_EQ(failureLog().entriesWithKinds(), expected);
}

// The helper says when no Word could be started for a file; the kind it is asked for
// (Word or WPS) is the engine's to decide.

// With OCR the time limit counts per recognised page: a scan that goes on past the
// limit but reports a page within each is read to its end, and each page is passed on
// to the run.
TEST_F(ReaderHelpers, RecognisedPagesRenewTheTimeLimitAndReachTheRun) {
  const std::string scan = dir_.write("x.slowscan.pdf", "");
  RunRequest run = RunRequest::forTexts(u"x", true, kTestLimits);
  std::atomic<int> pages{0};
  run.onPageRecognised = [&pages] { ++pages; };
  ReadNotes notes;
  EXPECT_TRUE(matchInHelper(DocumentKind::kPdf, scan, run, notes));
  EXPECT_EQ(pages.load(), 5);
  EXPECT_EQ(failureLog().count(), 0u) << onlyEntry();
  expectNextFileSearched(scan);
}

TEST_F(ReaderHelpers, HelpersRecogniseOnOneThreadEach) {
  EXPECT_FALSE(helperMatch(DocumentKind::kPdf, dir_.write("x.ompenv.pdf", ""), u"x"));
  EXPECT_EQ(onlyEntry(), "omp|1");
}

TEST_F(ReaderHelpers, HelperInheritsOnlyItsPipes) {
  // Descriptors of this process that a careless start would hand down: one without
  // close-on-exec, and standard input closed so that a pipe could land on 0.
  int plain = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(plain, 0);
  int savedInput = ::dup(STDIN_FILENO);
  ::close(STDIN_FILENO);
  bool answered = !helperMatch(DocumentKind::kPdf, dir_.write("x.fds.pdf", ""), u"x");
  ::dup2(savedInput, STDIN_FILENO);
  ::close(savedInput);
  ::close(plain);
  EXPECT_TRUE(answered);
  EXPECT_EQ(onlyEntry(), "fds|0 1 2");
}

TEST_F(ReaderHelpers, HelperEndedBetweenFilesIsReplacedWithoutAnEntry) {
  // It closed its request pipe after answering: the next request cannot be written
  // (SIGPIPE must not end this program).
  EXPECT_FALSE(helperMatch(DocumentKind::kPdf, dir_.write("x.closein.pdf", ""), u"x"));
  expectNextFileSearched("a helper that stopped reading");

  // Killed from outside while idle.
  ASSERT_FALSE(helperMatch(DocumentKind::kPdf, dir_.write("x.parent.pdf", ""), u"x"));
  std::string entry = onlyEntry();
  failureLog().clear();
  pid_t helper = std::stoi(entry.substr(4));
  ASSERT_EQ(::kill(helper, SIGKILL), 0);
  expectNextFileSearched("a helper killed while idle");
}

// A document swapped for a FIFO after it was listed: every reader refuses it at once
// with a read error of its own (no open waits for a writer), never by running into the
// time limit, and the helper goes on with the next file.
TEST_F(ReaderHelpers, AFifoUnderADocumentsNameNeverBlocksAReader) {
  const std::pair<DocumentKind, const char*> kinds[] = {
      {DocumentKind::kPdf, "f.pdf"},
      {DocumentKind::kWordOrWps, "f.docx"},
      {DocumentKind::kWps, "f.wps"},
      {DocumentKind::kWorkbook, "f.xlsx"},
      {DocumentKind::kSlides, "f.pptx"},
      {DocumentKind::kOpenDocument, "f.odt"},
      {DocumentKind::kOpenDocumentSheet, "f.ods"},
      {DocumentKind::kRtf, "f.rtf"},
      {DocumentKind::kOfd, "f.ofd"},
      {DocumentKind::kText, "f.txt"},
  };
  for (const auto& [kind, name] : kinds) {
    SCOPED_TRACE(name);
    failureLog().clear();
    const std::string fifo = dir_ / name;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto start = Clock::now();
    EXPECT_FALSE(helperMatch(kind, fifo, u"x"));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
    std::vector<FailureEntry> entries = failureLog().entriesWithKinds();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, FailureKind::kReadError) << entries[0].text;
    EXPECT_TRUE(entries[0].text.ends_with("|" + fifo)) << entries[0].text;
    EXPECT_EQ(entries[0].text.find("timed out"), std::string::npos) << entries[0].text;
    expectNextFileSearched(name);
  }
}

// A helper that cannot be started does not cost the files their answers or their own
// entries: they are read in this process instead.
TEST_F(ReaderHelpers, WithoutAHelperTheFilesAreReadHereWithTheirOwnEntries) {
  ReaderHelperSettings s = testSettings();
  s.program = dir_ / "no-such-reader";
  setReaderHelperSettings(s);
  const std::string damaged = dir_.write("damaged.pdf", "not a PDF at all");
  EXPECT_TRUE(helperMatch(DocumentKind::kPdf, report_, u"Annual"));
  EXPECT_FALSE(helperMatch(DocumentKind::kPdf, damaged, u"Annual"));
  EXPECT_EQ(onlyEntry(), "处理pdf文件失败。|File not in PDF format or corrupted|" + damaged);
  EXPECT_EQ(onlyEntrysKind(), "damaged");
  setReaderHelperSettings(testSettings());
  failureLog().clear();
  expectNextFileSearched("a missing program");
}

// Whether process pid has ended (gone, or a zombie no one has reaped yet).
bool processEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  std::size_t close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

TEST_F(ReaderHelpers, HelperDiesWithItsParent) {
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    // The helper's parent: starts it, reports its number, and dies without a word.
    ::close(channel[0]);
    helperMatch(DocumentKind::kPdf, dir_.write("x.parent.pdf", ""), u"x");
    std::vector<std::string> entries = failureLog().entries();
    std::string pid = entries.size() == 1 ? entries[0].substr(4) : "0";
    [[maybe_unused]] ssize_t n = ::write(channel[1], pid.data(), pid.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  char text[32] = {};
  ssize_t n = ::read(channel[0], text, sizeof text - 1);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(parent, &status, 0);
  ASSERT_GT(n, 0) << "the parent reported nothing";
  pid_t helper = std::atoi(text);
  ASSERT_GT(helper, 0) << text;
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!processEnded(helper) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(processEnded(helper)) << "helper " << helper << " outlived its parent by 10 s";
}

// A whole run: the worker hands each document to its helper, the misbehaving ones
// cost one entry each, and every other file of the same run is still searched.
// The callbacks come from the matching threads, one at a time.
class Events : public SearchEvents {
 public:
  std::vector<std::string> found;
  std::string error;
  void showfilecounts(std::int32_t) override {}
  void showfinishes(std::int32_t) override {}
  void addlist(const Tfileinfo& f) override { found.push_back(f.name); }
  void runEnded(const std::string& e) override { error = e; }
};

TEST_F(ReaderHelpers, AWordThatFailsToStartIsToldBack) {
  ReadNotes notes;
  const std::string doc = dir_.write("x.server.doc", "");
  EXPECT_FALSE(helperMatch(DocumentKind::kWordOrWps, doc, u"x", true, &notes));
  EXPECT_FALSE(notes.wordUnavailable);
  EXPECT_EQ(onlyEntry(), "server|word|" + doc);
  EXPECT_FALSE(
      helperMatch(DocumentKind::kWordOrWps, dir_.write("x.noword.doc", ""), u"x", true, &notes));
  EXPECT_TRUE(notes.wordUnavailable);
  failureLog().clear();
  notes = {};
  EXPECT_FALSE(helperMatch(DocumentKind::kWps, doc, u"x", true, &notes));
  EXPECT_FALSE(notes.wordUnavailable);
  EXPECT_EQ(onlyEntry(), "server|wps|" + doc);
}

// With a Word that fails to start, every number of matching threads hands the same
// files to Word and the same to WPS as one thread does: those before the failure in
// list order to Word, those after it to WPS.
TEST_F(ReaderHelpers, TheWordFallbackIsDecidedInListOrderAtAnyNumberOfThreads) {
  TempDir tree;
  std::vector<std::string> expected;
  for (int i = 0; i < 12; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, i == 2 ? "d%02d.noword.doc" : "d%02d.server.doc", i);
    tree.write(name, "");
  }
  auto run = [&](int workers) {
    failureLog().clear();
    searchCriteria() = SearchCriteria{};
    Events events;
    TMyThread::setWorkers(workers);
    TMyThread::Create(events, false, tree.path(), u"*.doc", u"x");
    EXPECT_TRUE(TMyThread::waitUntilAllRunsEnded(std::chrono::seconds(60))) << workers;
    TMyThread::waitForEnd();
    EXPECT_TRUE(events.error.empty()) << events.error;
    return failureLog().entries();
  };
  const std::vector<std::string> one = run(1);
  ASSERT_EQ(one.size(), 12u);
  std::size_t failed = 0;
  while (failed < one.size() && !one[failed].starts_with("创建Word对象失败")) ++failed;
  ASSERT_LT(failed, one.size());
  for (std::size_t i = 0; i < one.size(); ++i)
    if (i != failed)
      EXPECT_TRUE(one[i].starts_with(i < failed ? "server|word|" : "server|wps|")) << one[i];
  EXPECT_EQ(run(8), one);
  EXPECT_EQ(run(3), one);
  TMyThread::setWorkers(0);
}

TEST_F(ReaderHelpers, RunGoesOnPastCrashingHangingAndHoggingFiles) {
  TempDir tree;
  tree.write("a.crash.pdf", "");
  tree.write("b.hang.pdf", "");
  if (!kSanitized) tree.write("c.hog.pdf", "");
  std::vector<std::string> expected;
  for (const char* name : {"d.pdf", "e.pdf", "f.pdf"})
    expected.push_back(tree.write(name, testing::makePdf({{"Annual report"}})));
  tree.write("g.txt", "Annual");
  expected.push_back(tree / "g.txt");
  searchCriteria() = SearchCriteria{};
  Events events;
  // Each matching thread owns its helper, ended with it; two of them share the files.
  TMyThread::setWorkers(2);
  TMyThread::Create(events, false, tree.path(), u"*.pdf,*.txt", u"Annual");
  ASSERT_TRUE(TMyThread::waitUntilAllRunsEnded(std::chrono::seconds(60))) << "the run did not end";
  TMyThread::waitForEnd();
  EXPECT_TRUE(events.error.empty()) << events.error;
  std::sort(events.found.begin(), events.found.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(events.found, expected);
  std::vector<std::string> entries = failureLog().entries();
  std::vector<std::string> expectedEntries = {
      kMessage + std::string("reader crashed (signal 11)|") + (tree / "a.crash.pdf"),
      kMessage + std::string("timed out after 2 s|") + (tree / "b.hang.pdf"),
  };
  if (!kSanitized)
    expectedEntries.push_back(kMessage + std::string("out of memory|") + (tree / "c.hog.pdf"));
  std::sort(entries.begin(), entries.end());
  std::sort(expectedEntries.begin(), expectedEntries.end());
  EXPECT_EQ(entries, expectedEntries);
}

}  // namespace
}  // namespace lorvane
