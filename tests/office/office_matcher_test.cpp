/*
 * Pins down the exact conversation the Word and WPS matchers hold with their automation servers,
 * and what they answer and log when a step fails. A scripted server stands in for the real one and
 * records each property access and call as a line of text, which the tests compare with expected
 * sequences. Matchers, failure log and flags share process-wide state, so the fixture resets it
 * around each test. The final test drives a whole threaded run to show how files move from Word to
 * WPS.
 */
#include "matchers/office_matcher.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/my_thread.h"
#include "isolation/reader_helpers.h"
#include "matchers/failure_log.h"
#include "matchers/shared_flags.h"
#include "office/document_server.h"
#include "scripted_server.h"
#include "test_support.h"

namespace lorvane {
namespace {

using automation::ObjectPtr;
using automation::Variant;
using testing::ScopedServer;
using testing::Script;
using testing::ScriptedObject;

// Compared as a whole line with the script's log, so the order of the arguments and the letter
// case of their names matter as much as the values.
const std::string kOpen =
    "documents CALL open(filename:=String(\"/docs/a.doc\"), revert:=Boolean(false), "
    "PassWordDocument:=String(\"zqv\"), Confirmconversions:=Boolean(false), "
    "visible:=Boolean(false), ReadOnly:=Boolean(true), NoEncodingDialog:=Boolean(true))";

// The Word find steps for one text: every step asks the range for Find anew.
std::vector<std::string> wordFindSteps(const std::string& text, bool matchCase) {
  return {"document GET Content()",
          "range GET Find()",
          "find CALL ClearFormatting()",
          "range GET Find()",
          "find PUT Text(String(\"" + text + "\"))",
          "range GET Find()",
          std::string("find PUT MatchCase(Boolean(") + (matchCase ? "true" : "false") + "))",
          "range GET Find()",
          "find PUT Wrap(Integer(0))",
          "range GET Find()",
          "find CALL execute()"};
}

// Unlike Word, WPS gets text and case setting as named arguments of one execute call, so a text
// takes three log lines and no property is put.
std::vector<std::string> wpsFindSteps(const std::string& text, bool matchCase) {
  return {"document GET Content()", "range GET Find()",
          "find CALL execute(FindText:=String(\"" + text + "\"), MatchCase:=Boolean(" +
              (matchCase ? "true" : "false") + "))"};
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// Servers must be installed before a test creates its ScopedServer, or the installation would put
// the real ones back over the scripted ones. TearDown restores the settings that later tests in
// the process would otherwise inherit.
class OfficeMatchers : public ::testing::Test {
 protected:
  void SetUp() override {
    automation::initializeThread();
    office::installDocumentServers();  // so the scoped servers below replace the real ones
    failureLog().clear();
    matchCaseFlag = false;
    wordAvailableFlag = true;
    // The scripted servers live in this process: a worker reads here, not in a helper.
    ReaderHelperSettings here;
    here.inProcess = true;
    setReaderHelperSettings(here);
  }
  void TearDown() override {
    wordAvailableFlag = true;
    setReaderHelperSettings(ReaderHelperSettings{});
  }

  // The factory may build several application objects, but they share one script, so the log shows
  // their steps in a single sequence.
  std::function<ObjectPtr()> scripted(const std::shared_ptr<Script>& script) {
    return [script] { return std::make_shared<ScriptedObject>("application", script); };
  }
};

// The expected log has no steps for "never": the search stops at the first text found and goes
// straight to closing the document.
TEST_F(OfficeMatchers, WordIsStartedHiddenAndAskedForEachTextUntilOneIsFound) {
  auto script = std::make_shared<Script>();
  ScopedServer word(office::kWordProgId, scripted(script));
  matchCaseFlag = true;
  EXPECT_TRUE(findinword("/docs/a.doc", u"miss,hit,never"));

  std::vector<std::string> expected = {"application PUT visible(Boolean(false))",
                                       "application GET Documents()", kOpen};
  append(expected, wordFindSteps("miss", true));
  append(expected, wordFindSteps("hit", true));
  expected.push_back("document CALL Close(Integer(0))");
  EXPECT_EQ(script->log, expected);
  EXPECT_EQ(failureLog().count(), 0u);
}

// With an instance already running, the log starts at Documents. Hiding it would take away a
// window the user may be working in, so no line may put an application property.
TEST_F(OfficeMatchers, ARunningWordIsUsedAsItIsAndNotHidden) {
  auto script = std::make_shared<Script>();
  ScopedServer word(office::kWordProgId, scripted(script));
  automation::setRunningObject(office::kWordProgId,
                               std::make_shared<ScriptedObject>("application", script));
  EXPECT_FALSE(findinword("/docs/a.doc", u"miss"));
  ASSERT_GE(script->log.size(), 2u);
  EXPECT_EQ(script->log[0], "application GET Documents()");
  EXPECT_EQ(script->log[1], kOpen);
  EXPECT_EQ(script->log.back(), "document CALL Close(Integer(0))");
  for (const auto& line : script->log) EXPECT_EQ(line.find("application PUT"), std::string::npos);
}

// Quotes protect the comma in "a,b", and the blank before the second text belongs to it. The
// script accepts " hit" with that blank, so trimming would lose the match.
TEST_F(OfficeMatchers, TextsAreSplitAtCommasWithoutTrimming) {
  auto script = std::make_shared<Script>();
  script->hit = u" hit";
  ScopedServer word(office::kWordProgId, scripted(script));
  EXPECT_TRUE(findinword("/docs/a.doc", u"\"a,b\", hit"));
  std::vector<std::string> texts;
  for (const auto& line : script->log)
    if (line.rfind("find PUT Text(", 0) == 0) texts.push_back(line);
  EXPECT_EQ(texts, (std::vector<std::string>{"find PUT Text(String(\"a,b\"))",
                                             "find PUT Text(String(\" hit\"))"}));
}

// A null factory makes creating the server fail. The entry joins description and path with a line
// break, where the open and find entries use "|".
TEST_F(OfficeMatchers, WordThatCannotStartGivesOneFieldEntryAndClearsTheFlag) {
  ScopedServer word(office::kWordProgId, nullptr);
  EXPECT_FALSE(findinword("/docs/a.doc", u"hit"));
  EXPECT_FALSE(wordAvailableFlag.load());
  EXPECT_EQ(failureLog().entries(),
            std::vector<std::string>{
                "创建Word对象失败，可能是你的系统中没有正确的安装Word程序。Invalid class string, "
                "ProgID: \"Word.application\"\r\n/docs/a.doc"});
}

TEST_F(OfficeMatchers, WordThatCannotBeHiddenCountsAsNotStarted) {
  auto script = std::make_shared<Script>();
  script->failOn("application.visible", "Access denied.");
  ScopedServer word(office::kWordProgId, scripted(script));
  EXPECT_FALSE(findinword("/docs/a.doc", u"hit"));
  EXPECT_FALSE(wordAvailableFlag.load());
  EXPECT_EQ(failureLog().entries(),
            std::vector<std::string>{"创建Word对象失败，可能是你的系统中没有正确的安装Word程序。"
                                     "Access denied.\r\n/docs/a.doc"});
}

// The flag stays true in all these cases, as it reports on starting Word and not on single files.
// Close appears in the log just for the case where Close itself fails, because the call is
// recorded before the script raises its error. For Word that error is logged as a find failure; in
// WPS a failing Find and a failing execute share one wording.
TEST_F(OfficeMatchers, OpenAndFindFailuresAreLoggedWithTheServersDescription) {
  struct Case {
    const char* failingCall;
    bool wps;
    bool expectClose;
    std::string entry;
  };
  const Case cases[] = {
      {"documents.open", false, false,
       "用Word打开文件失败。|The password is incorrect.|/docs/a.doc"},
      {"find.execute", false, false,
       "在Word文件中查找文本失败。|The password is incorrect.|/docs/a.doc"},
      {"document.close", false, true,
       "在Word文件中查找文本失败。|The password is incorrect.|/docs/a.doc"},
      {"documents.open", true, false, "用Wps打开文件失败。|The password is incorrect.|/docs/a.doc"},
      {"find.execute", true, false, "处理Wps文件失败。|The password is incorrect.|/docs/a.doc"},
      {"range.find", true, false, "处理Wps文件失败。|The password is incorrect.|/docs/a.doc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.failingCall) + (c.wps ? " (WPS)" : " (Word)"));
    failureLog().clear();
    auto script = std::make_shared<Script>();
    script->failOn(c.failingCall, "The password is incorrect.");
    ScopedServer server(c.wps ? office::kWpsProgId : office::kWordProgId, scripted(script));
    EXPECT_FALSE(c.wps ? findinwps("/docs/a.doc", u"miss") : findinword("/docs/a.doc", u"miss"));
    EXPECT_EQ(failureLog().entries(), std::vector<std::string>{c.entry});
    // After a failed search the document is released without being closed.
    bool closed = false;
    for (const auto& line : script->log)
      closed = closed || line.rfind("document CALL Close", 0) == 0;
    EXPECT_EQ(closed, c.expectClose);
    EXPECT_TRUE(wordAvailableFlag.load());
  }
}

// The match is settled before Close is called, so the result stays true although the failed Close
// still adds its entry.
TEST_F(OfficeMatchers, AFindFailureAfterAMatchKeepsTheAnswer) {
  auto script = std::make_shared<Script>();
  script->failOn("document.close", "Command failed");
  ScopedServer word(office::kWordProgId, scripted(script));
  EXPECT_TRUE(findinword("/docs/a.doc", u"hit"));
  EXPECT_EQ(failureLog().entries(),
            std::vector<std::string>{"在Word文件中查找文本失败。|Command failed|/docs/a.doc"});
}

// "maybe" cannot be converted to a Boolean. Only the start of the entry is compared, leaving the
// rest of the conversion message open.
TEST_F(OfficeMatchers, AnExecuteResultThatIsNoBooleanIsAFindFailure) {
  auto script = std::make_shared<Script>();
  script->executeResult = Variant(u"maybe");
  ScopedServer word(office::kWordProgId, scripted(script));
  EXPECT_FALSE(findinword("/docs/a.doc", u"hit"));
  ASSERT_EQ(failureLog().count(), 1u);
  EXPECT_EQ(failureLog().entries()[0].rfind("在Word文件中查找文本失败。|Could not convert", 0), 0u);
}

// The running instance is hidden here too, in contrast to Word, and the log is otherwise the same
// up to the find steps.
TEST_F(OfficeMatchers, WpsIsHiddenEvenWhenRunningAndSearchesWithNamedArguments) {
  auto script = std::make_shared<Script>();
  ScopedServer wps(office::kWpsProgId, scripted(script));
  automation::setRunningObject(office::kWpsProgId,
                               std::make_shared<ScriptedObject>("application", script));
  matchCaseFlag = false;
  EXPECT_TRUE(findinwps("/docs/a.doc", u"miss,hit"));
  std::vector<std::string> expected = {"application PUT visible(Boolean(false))",
                                       "application GET Documents()", kOpen};
  append(expected, wpsFindSteps("miss", false));
  append(expected, wpsFindSteps("hit", false));
  expected.push_back("document CALL Close(Integer(0))");
  EXPECT_EQ(script->log, expected);
}

// Two files give two entries: a failed start of WPS is reported for each file, not just once.
TEST_F(OfficeMatchers, WpsMissingGivesItsStartUpEntry) {
  ScopedServer wps(office::kWpsProgId, nullptr);
  EXPECT_FALSE(findinwps("/docs/b.wps", u"hit"));
  EXPECT_FALSE(findinwps("/docs/c.wps", u"hit"));
  EXPECT_EQ(failureLog().entries(),
            (std::vector<std::string>{
                "创建WPS对象失败，可能是你的系统中没有正确的安装WPS程序。|Invalid class string, "
                "ProgID: \"Kwps.application\"|/docs/b.wps",
                "创建WPS对象失败，可能是你的系统中没有正确的安装WPS程序。|Invalid class string, "
                "ProgID: \"Kwps.application\"|/docs/c.wps"}));
}

// The same fault that Word turns into a log entry leaves findinwps as an exception, so the caller
// has to handle it.
TEST_F(OfficeMatchers, WpsThatCannotBeHiddenEndsTheRunInsteadOfLogging) {
  auto script = std::make_shared<Script>();
  script->failOn("application.visible", "RPC server is unavailable.");
  ScopedServer wps(office::kWpsProgId, scripted(script));
  EXPECT_THROW(findinwps("/docs/a.doc", u"hit"), std::exception);
  EXPECT_EQ(failureLog().count(), 0u);
}

class Events : public SearchEvents {
 public:
  std::vector<std::string> found;
  std::string error;
  void showfilecounts(std::int32_t) override {}
  void showfinishes(std::int32_t) override {}
  void addlist(const Tfileinfo& f) override { found.push_back(f.name); }
  void runEnded(const std::string& e) override { error = e; }
  // Fills the shared file list before Create starts the run, then blocks until it has ended, so
  // the caller can read found and error afterwards. ASSERT_TRUE leaves the enclosing function on
  // failure, which requires a void return type.
  void runList(const std::vector<std::string>& paths, const std::u16string& texts) {
    fileList().clear();
    for (const auto& p : paths) fileList().push_back(Tfileinfo{p, 0, 0, 0});
    // One matching thread: the servers are asked in list order, as the checks below
    // expect.
    TMyThread::setWorkers(1);
    TMyThread::Create(*this, true, "", u"", texts);
    ASSERT_TRUE(TMyThread::waitUntilAllRunsEnded(std::chrono::seconds(60)))
        << "the run did not end";
    TMyThread::waitForEnd();
  }
};

// The files contain just "x", so each hit comes from the script. Word fails on a.doc, which stays
// unfound and clears the flag; b.docx, c.DOC and d.wps then go to WPS. The second pass expects the
// same single Word entry, which shows that a new run sets the flag again.
TEST_F(OfficeMatchers, WithoutWordTheRestOfTheRunGoesToWpsAndTheNextRunTriesWordAgain) {
  testing::TempDir dir;
  std::string a = dir.write("a.doc", "x"), b = dir.write("b.docx", "x"),
              c = dir.write("c.DOC", "x"), d = dir.write("d.wps", "x");
  ScopedServer word(office::kWordProgId, nullptr);
  auto script = std::make_shared<Script>();
  ScopedServer wps(office::kWpsProgId, scripted(script));
  const std::string wordEntry =
      "创建Word对象失败，可能是你的系统中没有正确的安装Word程序。Invalid class string, ProgID: "
      "\"Word.application\"\r\n";

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    failureLog().clear();
    script->log.clear();
    Events events;
    events.runList({a, b, c, d}, u"hit");
    EXPECT_TRUE(events.error.empty()) << events.error;
    // The first .doc is answered "not found" after the start-up entry; the others are
    // searched by WPS (which finds "hit" in each).
    EXPECT_EQ(failureLog().entries(), std::vector<std::string>{wordEntry + a});
    EXPECT_EQ(events.found, (std::vector<std::string>{b, c, d}));
    std::vector<std::string> opened;
    // Cuts the path out of each open line. The file name is the first argument, so the first
    // String(" precedes it; the 8 is the length of that marker, and the path ends at the next
    // quote and bracket.
    for (const auto& line : script->log)
      if (line.rfind("documents CALL open(", 0) == 0)
        opened.push_back(
            line.substr(line.find("String(\"") + 8, line.find("\")") - line.find("String(\"") - 8));
    EXPECT_EQ(opened, (std::vector<std::string>{b, c, d}));
  }
}

}  // namespace
}  // namespace lorvane
