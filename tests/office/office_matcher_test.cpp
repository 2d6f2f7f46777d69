// The word-processor matchers as the program runs them: in a reader helper. The
// real helper reads the documents; the test build of it (misbehaving_reader) runs
// the same matchers with a server that fails to start or to hide, chosen by a word
// in the file's name ("a.noword.doc").
#include "matchers/office_matcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "core/my_thread.h"
#include "isolation/reader_helpers.h"
#include "matchers/document_kind.h"
#include "matchers/failure_log.h"
#include "office/document_server.h"
#include "office/office_messages.h"
#include "test_support.h"

namespace lorvane {
namespace {

const std::string kWordCreate =
    "创建Word对象失败，可能是你的系统中没有正确的安装Word程序。Class not registered, ProgID: "
    "\"Word.application\"\r\n";

class OfficeMatchers : public ::testing::Test {
 protected:
  void SetUp() override {
    failureLog().clear();
    useHelper(LORVANE_MISBEHAVING_READER);
  }
  void TearDown() override {
    endThisThreadsHelper();
    setReaderHelperSettings(ReaderHelperSettings{});
  }
  void useHelper(const std::string& program) {
    endThisThreadsHelper();
    ReaderHelperSettings s;
    s.program = program;
    setReaderHelperSettings(s);
  }
  bool match(DocumentKind kind, const std::string& path, const std::u16string& texts,
             bool matchCase = false, ReadNotes* notes = nullptr) {
    ReadNotes ignored;
    return matchInHelper(kind, path, RunRequest::forTexts(texts, matchCase),
                         notes ? *notes : ignored);
  }
  testing::TempDir dir_;
};

// Each text in order, split at commas without trimming, with the run's match case, by
// Word and by WPS alike.
TEST_F(OfficeMatchers, BothServersSearchTheTextsInOrderWithTheRunsMatchCase) {
  const std::string doc = dir_.write("a.doc", "Quarterly report, a,b and  hit\r\n");
  for (DocumentKind kind : {DocumentKind::kWordOrWps, DocumentKind::kWps}) {
    SCOPED_TRACE(documentKindRow(kind).name);
    EXPECT_TRUE(match(kind, doc, u"miss,REPORT"));
    EXPECT_FALSE(match(kind, doc, u"miss,REPORT", true));
    EXPECT_TRUE(match(kind, doc, u"\"a,b\""));
    EXPECT_TRUE(match(kind, doc, u"x,  hit"));
    EXPECT_FALSE(match(kind, doc, u"x, hit and"));
  }
  EXPECT_EQ(failureLog().count(), 0u);
}

TEST_F(OfficeMatchers, StartUpAndOpenFailuresGiveTheirEntries) {
  const std::string png = dir_.write("img.doc", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  const std::string noWord = dir_.write("a.noword.doc", "hit");
  const std::string noWps = dir_.write("b.nowps.wps", "hit");
  ReadNotes notes;
  EXPECT_FALSE(match(DocumentKind::kWordOrWps, noWord, u"hit", false, &notes));
  EXPECT_TRUE(notes.wordUnavailable);
  notes = {};
  EXPECT_FALSE(match(DocumentKind::kWps, noWps, u"hit", false, &notes));
  EXPECT_FALSE(notes.wordUnavailable);
  EXPECT_FALSE(match(DocumentKind::kWordOrWps, png, u"hit"));
  EXPECT_FALSE(match(DocumentKind::kWps, png, u"hit"));
  const std::vector<FailureEntry> expected = {
      {kWordCreate + noWord, FailureKind::kOther},
      {"创建WPS对象失败，可能是你的系统中没有正确的安装WPS程序。|Class not registered, ProgID: "
       "\"Kwps.application\"|" +
           noWps,
       FailureKind::kOther},
      {std::string("用Word打开文件失败。|") + office_messages::kUnknownFormat + "|" + png,
       FailureKind::kDamaged},
      {std::string("用Wps打开文件失败。|") + office_messages::kUnknownFormat + "|" + png,
       FailureKind::kDamaged},
  };
  EXPECT_EQ(failureLog().entriesWithKinds(), expected);
}

// A document's name is its bytes: a name that is not UTF-8 (GBK, as copied from a
// Windows share) is opened and searched like any other, by both servers.
TEST_F(OfficeMatchers, AGbkFileNameIsFound) {
  useHelper("");                                   // the shipped helper
  const std::string gbkName = "\xba\xcf\xcd\xac";  // 合同 in GBK
  const std::string doc = dir_.write(gbkName + ".doc", "Contract text");
  const std::string wps = dir_.write(gbkName + ".wps", "Contract text");
  EXPECT_TRUE(match(DocumentKind::kWordOrWps, doc, u"contract"));
  EXPECT_TRUE(match(DocumentKind::kWps, wps, u"contract"));
  std::ifstream in(std::string(LORVANE_CORPUS_DIR) + "/docx/poi_sample.docx", std::ios::binary);
  if (in) {
    const std::string docx =
        dir_.write(gbkName + ".docx", std::string(std::istreambuf_iterator<char>(in), {}));
    EXPECT_TRUE(match(DocumentKind::kWordOrWps, docx, u"elementum eget"));
  }
  EXPECT_EQ(failureLog().count(), 0u) << failureLog().entries()[0];
}

class Events : public SearchEvents {
 public:
  std::vector<std::string> found;
  std::string error;
  void showfilecounts(std::int32_t) override {}
  void showfinishes(std::int32_t) override {}
  void addlist(const Tfileinfo& f) override { found.push_back(f.name); }
  void runEnded(const std::string& e) override { error = e; }
  void runList(const std::vector<std::string>& paths, const std::u16string& texts, int workers) {
    fileList().clear();
    for (const auto& p : paths) fileList().push_back(Tfileinfo{p, 0, 0, 0});
    TMyThread::setWorkers(workers);
    TMyThread::Create(*this, true, "", u"", texts);
    ASSERT_TRUE(TMyThread::waitUntilAllRunsEnded(std::chrono::seconds(60)))
        << "the run did not end";
    TMyThread::waitForEnd();
    TMyThread::setWorkers(0);
  }
};

// The file whose Word failed to start is answered "not found" after its entry; the
// later .doc/.docx files of the run go to WPS; the next run tries Word again.
TEST_F(OfficeMatchers, WithoutWordTheRestOfTheRunGoesToWpsAndTheNextRunTriesWordAgain) {
  std::string a = dir_.write("a.noword.doc", "hit"), b = dir_.write("b.docx", "hit"),
              c = dir_.write("c.DOC", "hit"), d = dir_.write("d.wps", "hit");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    failureLog().clear();
    Events events;
    events.runList({a, b, c, d}, u"hit", run == 0 ? 1 : 4);
    EXPECT_TRUE(events.error.empty()) << events.error;
    EXPECT_EQ(failureLog().entries(), std::vector<std::string>{kWordCreate + a});
    EXPECT_EQ(events.found, (std::vector<std::string>{b, c, d}));
  }
}

// A WPS server that cannot be hidden ends the run with its error, in a helper as in
// the program's own process; the files before it were searched.
TEST_F(OfficeMatchers, AWpsThatCannotBeHiddenEndsTheRun) {
  std::string a = dir_.write("a.txt", "hit"), b = dir_.write("b.wpshide.wps", "hit"),
              c = dir_.write("c.txt", "hit");
  Events events;
  events.runList({a, b, c}, u"hit", 1);
  EXPECT_EQ(events.error, "RPC server is unavailable.");
  EXPECT_EQ(events.found, std::vector<std::string>{a});
  EXPECT_EQ(failureLog().count(), 0u);

  // The same in this process, where a debugging build may read documents.
  office::setServerFault(office::kWpsProgId, {"", "RPC server is unavailable."});
  EXPECT_THROW(findinwps(b, RunRequest::forTexts(u"hit", false)), std::exception);
  office::setServerFault(office::kWpsProgId, {});
  EXPECT_TRUE(findinwps(b, RunRequest::forTexts(u"hit", false)));
}

}  // namespace
}  // namespace lorvane
