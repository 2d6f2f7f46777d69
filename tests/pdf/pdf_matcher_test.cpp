#include "matchers/pdf_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matchers/failure_kind.h"
#include "matchers/failure_log.h"
#include "matchers/shared_flags.h"
#include "pdf/system_font_cache.h"
#include "pdf_fixture.h"
#include "platform/text_codec.h"

namespace lorvane {
namespace {

using lorvane::testing::corpusPdf;
using lorvane::testing::makePdf;
using lorvane::testing::makeRichPdf;
using lorvane::testing::makeSystemFontPdf;
using lorvane::testing::RichPdfPage;
using lorvane::testing::ScratchDir;

class FindInPdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    failureLog().clear();
    matchCaseFlag = true;
    report_ = dir_.write("report.pdf", makePdf({{"Annual summary"},
                                                {"Nothing here either"},
                                                {"Final page", "INVOICE 2023 total"}}));
  }
  void TearDown() override { matchCaseFlag = true; }

  ScratchDir dir_;
  std::string report_;
};

TEST_F(FindInPdfTest, AnswersByTheTextsWithBlanksRemovedAndCaseByTheFlag) {
  struct Case {
    const char16_t* texts;
    bool matchCase;
    bool found;
  };
  const Case cases[] = {
      {u"Annual", true, true},   // first page
      {u"INVOICE", true, true},  // last page
      {u"Invoice", true, false},
      {u"Invoice", false, true},
      {u"invoice", false, true},
      {u"nowhere,Fin al", true, true},  // blanks go: "Final"
      {u" summary ", true, true},
      {u"Annualsummary", true, false},   // a phrase joined by blank removal
      {u"Annual summary", true, false},  // ... whether typed with the blank or not
      {u"Annu", true, false},            // whole words only
      {u" , ,", true, false},            // only empty texts
      {u"", true, false},
      {u",,Final", true, true},  // empty items do not stop the list
      {u"absent,other", false, false},
      {u"\"total\"", true, true},  // a quoted item
  };
  for (const Case& c : cases) {
    matchCaseFlag = c.matchCase;
    std::string shown(c.texts, c.texts + std::char_traits<char16_t>::length(c.texts));
    EXPECT_EQ(findinpdf(report_, c.texts), c.found) << shown << " case " << c.matchCase;
  }
  EXPECT_EQ(failureLog().count(), 0u);
  EXPECT_FALSE(pdfDocument().Active());  // closed after every answer
}

TEST_F(FindInPdfTest, IdeographicSpaceIsKeptInTheText) {
  std::string path = corpusPdf("pdfjs_issue12823.pdf");
  EXPECT_TRUE(findinpdf(path, u"知 识 库 简 介"));
  EXPECT_FALSE(findinpdf(path, u"知识库\u3000简介"));
  EXPECT_EQ(failureLog().count(), 0u);
}

TEST_F(FindInPdfTest, ChineseTextsInRealDocuments) {
  EXPECT_TRUE(findinpdf(corpusPdf("pdftools_chinese.pdf"), u"保證金融資風險"));
  EXPECT_TRUE(findinpdf(corpusPdf("pypdf_multilang.pdf"), u"你好世界"));
  EXPECT_FALSE(findinpdf(corpusPdf("pypdf_multilang.pdf"), u"再见世界"));
  EXPECT_EQ(failureLog().count(), 0u);
}

TEST_F(FindInPdfTest, FailedFilesGiveOneEntryEachAndTheNextFileOpens) {
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {corpusPdf("samplefiles_libreoffice-writer-password.pdf"),
       "Password required or incorrect password"},
      {dir_.write("damaged.pdf", "%PDF-1.4\nbroken beyond repair"),
       "File not in PDF format or corrupted"},
      {dir_.path() + "/gone.pdf", "File not found or could not be opened"},
      {dir_.write("nopages.pdf", makePdf({})), "Cannot open page 1"},
  };
  for (const Case& c : cases) {
    failureLog().clear();
    EXPECT_FALSE(findinpdf(c.path, u"Lorem,ipsum,Final"));
    ASSERT_EQ(failureLog().count(), 1u) << c.path;
    EXPECT_EQ(failureLog().entries()[0], "处理pdf文件失败。|" + c.reason + "|" + c.path);
    // The file after the failed one opens and is searched normally.
    EXPECT_TRUE(findinpdf(report_, u"Final")) << "after " << c.path;
    EXPECT_EQ(failureLog().count(), 1u);
  }
}

// Characters beyond U+FFFF sit in the page text as surrogate pairs; PDFium's own
// search never finds them. They are found by the same rules: whole words, case by the
// flag, blanks removed; a CJK character is a word wherever it stands.
TEST_F(FindInPdfTest, CharactersBeyondTheBasicPlaneAreFound) {
  RichPdfPage first, second;
  first.lines = {"Let \U0001D443 = \U0001D45A\U0001D463 hold"};
  second.lines = {"\u4E08\U0002000B\u5B57 and X\U0001D443 end A\U00020000b"};
  std::string path = dir_.write("math.pdf", makeRichPdf({first, second}));
  struct Case {
    const char16_t* texts;
    bool matchCase;
    bool found;
  } cases[] = {
      {u"\U0001D443", true, true},            // 𝑃 standing alone
      {u"\U0001D45A\U0001D463", true, true},  // 𝑚𝑣
      {u"\U0001D45A", true, false},           // 𝑚 of 𝑚𝑣: not a whole word
      {u"\U0002000B", true, true},            // 𠀋 between two ideographs
      {u"\u4E08\U0002000B", true, true},      // 丈𠀋
      {u"\U0002000B \u5B57", true, true},     // typed with a blank, searched without
      {u"\U0002000C", true, false},
      {u"x\U0001D443", false, true},  // X𝑃 without match case
      {u"x\U0001D443", true, false},
      {u"none,\U0001D443=", true, false},  // the page's own blank stays: "𝑃 ="
      {u"\U00020000", true, true},         // between A and b: ideographs end words
      {u"A\U00020000", true, true},
      {u"\U00020000b", true, true},
  };
  for (const Case& c : cases) {
    matchCaseFlag = c.matchCase;
    EXPECT_EQ(findinpdf(path, c.texts), c.found) << utf16ToUtf8(c.texts) << " case " << c.matchCase;
  }
  EXPECT_EQ(failureLog().count(), 0u);
}

// A PDF whose pages show pictures and hold no text is told apart with one entry; one
// with text on some of its pages is searched as any other, and so is one of empty
// pages.
TEST_F(FindInPdfTest, APdfOfPicturesOnlyGetsANoTextLayerEntry) {
  using Picture = RichPdfPage::Picture;
  const RichPdfPage scan{{}, Picture::kOnPage, {}};
  const RichPdfPage formScan{{}, Picture::kInForm, {}};
  const RichPdfPage empty{{}, Picture::kNone, {}};
  const RichPdfPage text{{"Signed copy attached"}, Picture::kNone, {}};
  const RichPdfPage textAndPicture{{"Stamp"}, Picture::kOnPage, {}};
  struct Case {
    const char* name;
    std::vector<RichPdfPage> pages;
    const char16_t* texts;
    bool found;
    bool entry;
  } cases[] = {
      {"scan", {scan, scan, scan}, u"Signed", false, true},
      {"scan in forms", {empty, formScan}, u"Signed", false, true},
      {"empty pages", {empty, empty}, u"Signed", false, false},
      {"text after scans", {scan, scan, text}, u"Signed", true, false},
      {"text after scans, not found", {scan, text}, u"absent", false, false},
      {"text before scans", {text, scan}, u"absent", false, false},
      {"text and picture", {textAndPicture}, u"absent", false, false},
      {"only empty texts", {scan}, u" , ", false, true},
  };
  for (const Case& c : cases) {
    failureLog().clear();
    std::string path = dir_.write(std::string(c.name) + ".pdf", makeRichPdf(c.pages));
    EXPECT_EQ(findinpdf(path, c.texts), c.found) << c.name;
    std::vector<FailureEntry> entries = failureLog().entriesWithKinds();
    ASSERT_EQ(entries.size(), c.entry ? 1u : 0u) << c.name;
    if (c.entry) {
      EXPECT_EQ(entries[0].text, "处理pdf文件失败。|没有文字层（可能是扫描件）|" + path);
      EXPECT_EQ(entries[0].kind, FailureKind::kNoTextLayer);
      EXPECT_EQ(failureKindOfEntry(entries[0].text), FailureKind::kNoTextLayer);
    }
  }
  EXPECT_FALSE(pdfDocument().Active());
}

// With the all-text option the texts of notes, free text and markup comments are
// searched too, by the page's rules; links and pop-ups (which repeat their parent's
// text) are not. Without it, only the page text.
TEST_F(FindInPdfTest, AnnotationsAreSearchedWithTheAllTextOption) {
  RichPdfPage page;
  page.lines = {"Page text"};
  page.annotations = {{"Text", "Sticky note 便笺"},
                      {"FreeText", "Typed \U0001D443 remark"},
                      {"Highlight", "Reviewer comment"},
                      {"Link", "Linkword"},
                      {"Popup", "Popupword"}};
  std::string path = dir_.write("notes.pdf", makeRichPdf({RichPdfPage{{"First"}, {}, {}}, page}));
  struct Case {
    const char16_t* texts;
    bool found;
  } cases[] = {
      {u"Sticky", true},   {u"便笺", true},      {u"\U0001D443", true}, {u"comment", true},
      {u"Comment", false}, {u"Linkword", false}, {u"Popupword", false}, {u"Stick", false},
  };
  for (const Case& c : cases) {
    RunRequest run = RunRequest::forTexts(c.texts, true);
    EXPECT_FALSE(findinpdf(path, run)) << utf16ToUtf8(c.texts) << " without the option";
    run.allText = true;
    EXPECT_EQ(findinpdf(path, run), c.found) << utf16ToUtf8(c.texts);
  }
  EXPECT_EQ(failureLog().count(), 0u);
}

TEST_F(FindInPdfTest, PathWithChineseNameReachesPdfiumIntact) {
  std::string path = dir_.write("年度报告 2023.pdf", makePdf({{"Annual"}}));
  EXPECT_TRUE(findinpdf(path, u"Annual"));
  EXPECT_EQ(failureLog().count(), 0u);
}

TEST_F(FindInPdfTest, DocumentLeftOpenByAnEarlierCallerIsClosedFirst) {
  TPdfDocument& pdf = pdfDocument();
  pdf.setFileName(dir_.write("other.pdf", makePdf({{"Other"}})));
  pdf.setPageNumber(1);
  pdf.setActive(true);
  EXPECT_TRUE(findinpdf(report_, u"Annual"));
  EXPECT_EQ(failureLog().count(), 0u);
  EXPECT_EQ(pdf.FileName(), report_);
}

// A non-embedded Chinese font makes PDFium read a whole system CJK collection (20 to
// 30 MB) for the document. It used to do so for every such document; now the file
// is read once per process and later documents are answered from memory (from the
// second one on, by its glyph-box version when it is a CFF font), with the same
// search answers.
TEST_F(FindInPdfTest, SystemFontFileIsReadOncePerProcess) {
  // 合同编号 in one file, 合同 alone in the other.
  std::string both = dir_.write("contract.pdf", makeSystemFontPdf("5408540C7F1653F7"));
  std::string half = dir_.write("half.pdf", makeSystemFontPdf("5408540C"));
  ASSERT_TRUE(findinpdf(both, u"合同编号"));
  const SystemFontCacheStats first = systemFontCacheStats();
  if (first.requestsServed == 0) GTEST_SKIP() << "no system font stands in for STSong-Light here";
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(findinpdf(both, u"合同编号"));
    EXPECT_FALSE(findinpdf(half, u"合同编号"));
    EXPECT_TRUE(findinpdf(half, u"合同"));
    EXPECT_TRUE(findinpdf(half, u"同"));  // each Chinese character is a word of its own
  }
  const SystemFontCacheStats later = systemFontCacheStats();
  EXPECT_EQ(later.tablesRead, first.tablesRead) << "a font table was read again";
  EXPECT_GT(later.requestsServed, first.requestsServed);
  EXPECT_LE(later.boxFontsMade, 1u) << "the glyph-box font was made more than once";
  EXPECT_EQ(failureLog().count(), 0u);
}

}  // namespace
}  // namespace lorvane
