#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/blocking_dispatcher.h"
#include "core/my_thread.h"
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

// Records every callback as a line, and checks that each runs on the thread of run().
class RecordingEvents : public BlockingDispatcher {
 public:
  std::vector<std::string> log;
  std::vector<std::string> found;
  std::string error;
  bool onFrontEndThread = true;
  std::function<void()> onFinish;  // run inside showfinishes, e.g. to press stop

  void showfilecounts(std::int32_t n) override { note("count " + std::to_string(n)); }
  void showfinishes(std::int32_t n) override {
    note("done " + std::to_string(n));
    if (onFinish) onFinish();
  }
  void addlist(const Tfileinfo& f) override {
    note("match");
    found.push_back(f.name);
  }
  void runEnded(const std::string& e) override {
    note("end");
    error = e;
    markEnded();
  }

  void runSearch(bool uselist, const std::string& folders, const std::u16string& patterns,
                 const std::u16string& texts) {
    thread_ = std::this_thread::get_id();
    TMyThread::Create(*this, uselist, folders, patterns, texts);
    run();
    TMyThread::waitForEnd();
  }

 private:
  void note(std::string s) {
    onFrontEndThread = onFrontEndThread && std::this_thread::get_id() == thread_;
    log.push_back(std::move(s));
  }
  std::thread::id thread_;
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
  TempDir dir;
};

TEST_F(Worker, CollectsSearchesAndReportsInOrder) {
  dir.write("a.txt", "the contract");
  dir.write("sub/b.txt", "nothing here");
  dir.write("sub/c.log", "contract too");
  RecordingEvents ev;
  ev.runSearch(false, dir.path(), u"*.txt,*.log", u"contract");
  EXPECT_TRUE(ev.onFrontEndThread);
  EXPECT_TRUE(ev.error.empty());
  ASSERT_EQ(ev.log.front(), "count 3");
  EXPECT_EQ(ev.log.back(), "end");
  EXPECT_EQ(std::count(ev.log.begin(), ev.log.end(), "match"), 2);
  // Each match is reported right after the progress of its own file.
  for (std::size_t i = 0; i < ev.log.size(); ++i) {
    if (ev.log[i] == "match") {
      EXPECT_TRUE(ev.log[i - 1].starts_with("done "));
    }
  }
  EXPECT_NE(std::find(ev.log.begin(), ev.log.end(), "done 3"), ev.log.end());
  EXPECT_EQ(ev.found.back(), dir.path() + "/sub/c.log");
}

TEST_F(Worker, MissingCandidateIsCountedButNeverReported) {
  Tfileinfo gone;
  gone.name = dir / "deleted.txt";
  fileList() = {gone};
  dir.write("there.jpg", "needle");  // list mode sends any extension to the text matcher
  Tfileinfo there;
  there.name = dir / "there.jpg";
  fileList().push_back(there);
  RecordingEvents ev;
  ev.runSearch(true, "", u"", u"needle");
  EXPECT_EQ(ev.log, (std::vector<std::string>{"count 2", "done 1", "done 2", "match", "end"}));
  EXPECT_EQ(failureLog().count(), 0u);
}

TEST_F(Worker, PipesAreSkippedNotOpened) {
  ASSERT_EQ(mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
  dir.write("real.txt", "x");
  RecordingEvents ev;
  ev.runSearch(false, dir.path(), u"*.txt", u"x");  // would hang if the pipe were opened
  EXPECT_EQ(ev.found, std::vector<std::string>{dir / "real.txt"});
  EXPECT_EQ(ev.log.front(), "count 2");
}

TEST_F(Worker, StopTakesEffectAfterTheCurrentFile) {
  for (int i = 0; i < 5; ++i) dir.write("f" + std::to_string(i) + ".txt", "x");
  RecordingEvents ev;
  ev.onFinish = [] { stopFlag = true; };
  ev.runSearch(false, dir.path(), u"*.txt", u"x");
  EXPECT_EQ(ev.log, (std::vector<std::string>{"count 5", "done 1", "match", "end"}));
}

TEST_F(Worker, EmptyCollectionEndsAtOnce) {
  RecordingEvents ev;
  ev.runSearch(false, dir.path(), u"*.txt", u"x");
  EXPECT_EQ(ev.log, (std::vector<std::string>{"count 0", "end"}));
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
  ev.runSearch(false, dir.path() + ";" + dir.path() + "/sub", u"*.txt", u"x");
  EXPECT_EQ(ev.found.size(), 2u);
}

// A stop used to wait for the file in progress, which could take minutes. Now the
// front end abandons the run: not one callback of it runs afterwards (runEnded
// included), its thread ends by itself, and the next run is unaffected.
TEST_F(Worker, AbandonedRunIsNeverHeardFromAgain) {
  for (int i = 0; i < 5; ++i) dir.write("f" + std::to_string(i) + ".txt", "x");
  RecordingEvents ev;
  ev.onFinish = [] { TMyThread::abandon(); };  // the stop press, after the first file
  TMyThread::Create(ev, false, dir.path(), u"*.txt", u"x");
  ASSERT_TRUE(ev.runUntil([] { return TMyThread::allRunsEnded(); }, std::chrono::seconds(20)))
      << "the abandoned worker did not end";
  TMyThread::waitForEnd();
  EXPECT_EQ(ev.log, (std::vector<std::string>{"count 5", "done 1"}));

  RecordingEvents next;
  next.runSearch(false, dir.path(), u"*.txt", u"x");
  EXPECT_EQ(next.found.size(), 5u);
  EXPECT_EQ(next.log.back(), "end");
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
  ev.run();
  TMyThread::waitForEnd();
  std::sort(ev.found.begin(), ev.found.end());
  EXPECT_EQ(ev.found, (std::vector<std::string>{dir / "a1.txt", dir / "a2.txt"}));

  fileList() = {Tfileinfo{dir / "b.txt", 1, 0, 0}};
  RecordingEvents listed;
  TMyThread::Create(listed, true, "", u"", u"x");
  fileList() = {Tfileinfo{dir / "a1.txt", 1, 0, 0}, Tfileinfo{dir / "a2.txt", 1, 0, 0}};
  listed.run();
  TMyThread::waitForEnd();
  EXPECT_EQ(listed.found, std::vector<std::string>{dir / "b.txt"});
}

TEST(ChooseMatcher, SevenExtensionsInAnyCaseAndTextForTheRest) {
  EXPECT_EQ(chooseMatcher("/x/REPORT.PDF"), &findinpdf);
  EXPECT_EQ(chooseMatcher("/x/notes.Txt"), &findintxt);
  for (const char* p : {"/x/data.csv", "/x/README", "/x/a.xlsm", "/x.pdf/README", "/x/a.pdf.bak"})
    EXPECT_EQ(chooseMatcher(p), &findintxt) << p;
  EXPECT_EQ(chooseMatcher("/x/a.doc"), chooseMatcher("/x/B.DOCX"));
  EXPECT_EQ(chooseMatcher("/x/a.xls"), chooseMatcher("/x/B.XLSX"));
  for (const char* p : {"/x/a.doc", "/x/a.wps", "/x/a.xls"})
    EXPECT_NE(chooseMatcher(p), &findintxt) << p;
}

TEST(ChooseMatcher, FurtherKindsGoToTheirReadersOtherCustomExtensionsStayText) {
  const std::pair<const char*, ContentMatcher> kinds[] = {
      {"/x/a.pptx", &findinslides},        {"/x/a.PPSX", &findinslides},
      {"/x/a.potx", &findinslides},        {"/x/a.ppt", &findinslides},
      {"/x/a.Pps", &findinslides},         {"/x/a.dps", &findinslides},
      {"/x/a.odt", &findinopendocument},   {"/x/a.ODP", &findinopendocument},
      {"/x/a.ott", &findinopendocument},   {"/x/a.otp", &findinopendocument},
      {"/x/a.fodt", &findinopendocument},  {"/x/a.fodp", &findinopendocument},
      {"/x/a.ods", &findinods},            {"/x/a.ots", &findinods},
      {"/x/a.FODS", &findinods},           {"/x/a.et", &findinexcel},
      {"/x/a.ETT", &findinexcel},          {"/x/a.rtf", &findinrtf},
      {"/x/a.ofd", &findinofd},
  };
  for (const auto& [path, matcher] : kinds) EXPECT_EQ(chooseMatcher(path), matcher) << path;
  for (const char* p : {"/x/a.log", "/x/a.md", "/x/a.odg", "/x/a.pptm.bak", "/x/a.ofd.txt"})
    EXPECT_EQ(chooseMatcher(p), &findintxt) << p;
}

}  // namespace
}  // namespace lorvane
