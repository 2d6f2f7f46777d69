/*
 * Drives TPdfDocument through opening, page changes, searching and closing, mostly on small PDFs
 * written for the test and otherwise on corpus files. A caller sets the file name and page number,
 * then activates the document, which also loads that page; FindFirst searches the current page
 * alone. Failures arrive as EPdfError, and the tests pin both the message and the state left
 * behind: a failed document load leaves the object inactive, while a failed page load leaves the
 * document open. Reusing one object after a failure is checked repeatedly, because it must not
 * carry an old error over.
 */
#include "pdf/pdf_document.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf_fixture.h"

namespace lorvane {
namespace {

using lorvane::testing::corpusPdf;
using lorvane::testing::makePdf;
using lorvane::testing::ScratchDir;

constexpr TSearchOptions kWholeWordCase{TSearchOption::seCaseSensitive, TSearchOption::seWholeWord,
                                        TSearchOption::seConsecutive};
constexpr TSearchOptions kWholeWordAnyCase{TSearchOption::seWholeWord,
                                           TSearchOption::seConsecutive};

// Turns the outcome of activation into a string, so that success and the error texts can be
// compared in the same way. Exceptions of other types pass through and fail the test.
std::string messageOf(TPdfDocument& pdf) {
  try {
    pdf.setActive(true);
  } catch (const EPdfError& e) {
    return e.what();
  }
  return "(opened)";
}

TEST(TSearchOptions, FlagWordIsTheSetsBitPattern) {
  // The three options stand for the bits 1, 2 and 4, so all of them give 7. Without
  // seCaseSensitive, which is bit 0, 6 is left.
  EXPECT_EQ(kWholeWordCase.flagWord(), 7u);
  EXPECT_EQ(kWholeWordAnyCase.flagWord(), 6u);
  TSearchOptions o = kWholeWordCase;
  o.exclude(TSearchOption::seCaseSensitive);
  EXPECT_EQ(o.flagWord(), 6u);
  EXPECT_FALSE(o.contains(TSearchOption::seCaseSensitive));
  EXPECT_TRUE(o.contains(TSearchOption::seConsecutive));
}

class TPdfDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    threePages_ = dir_.write("three.pdf", makePdf({{"Alpha report of the year", "Second line"},
                                                   {"Nothing on this page"},
                                                   {"Closing words", "INVOICE number 42"}}));
  }
  // Opens path at page 1, as the matcher does.
  void open(TPdfDocument& pdf, const std::string& path) {
    pdf.setFileName(path);
    // The page number is set before activation, so that activation itself loads the page and
    // reports its failure.
    pdf.setPageNumber(1);
    pdf.setActive(true);
  }

  ScratchDir dir_;
  std::string threePages_;
};

TEST_F(TPdfDocumentTest, FindsTextsOnTheFirstAndALaterPage) {
  TPdfDocument pdf;
  open(pdf, threePages_);
  ASSERT_TRUE(pdf.Active());
  EXPECT_EQ(pdf.PageCount(), 3);
  // FindFirst gives the position of the match, 0 for a text at the start of the page, and -1 for
  // none. Compare with -1, since 0 is a match.
  EXPECT_EQ(pdf.FindFirst(u"Alpha", kWholeWordCase, 0, true), 0);
  EXPECT_GT(pdf.FindFirst(u"report", kWholeWordCase, 0, true), 0);
  EXPECT_EQ(pdf.FindFirst(u"Closing", kWholeWordCase, 0, true), -1);  // page 3 only
  pdf.setPageNumber(3);
  EXPECT_EQ(pdf.FindFirst(u"Alpha", kWholeWordCase, 0, true), -1);
  EXPECT_EQ(pdf.FindFirst(u"Closing", kWholeWordCase, 0, true), 0);
  pdf.setPageNumber(1);  // back again: the first page is loaded afresh
  EXPECT_EQ(pdf.FindFirst(u"Alpha", kWholeWordCase, 0, true), 0);
  pdf.setActive(false);
  EXPECT_FALSE(pdf.Active());
  // Closing keeps the page number and the file name.
  EXPECT_EQ(pdf.PageNumber(), 1);
  EXPECT_EQ(pdf.FileName(), threePages_);
}

TEST_F(TPdfDocumentTest, CaseAndWholeWordFollowTheOptions) {
  struct Case {
    const char16_t* text;
    TSearchOptions options;
    bool found;
  };
  // Page 3 reads "Closing words" and "INVOICE number 42". Thus "INVO" matches only without
  // whole-word, and "number42" fails because of the blank between the two words.
  const Case cases[] = {
      {u"INVOICE", kWholeWordCase, true},
      {u"Invoice", kWholeWordCase, false},
      {u"Invoice", kWholeWordAnyCase, true},
      {u"invoice", kWholeWordAnyCase, true},
      {u"INVO", kWholeWordCase, false},                   // part of a word
      {u"INVO", {TSearchOption::seCaseSensitive}, true},  // without whole-word
      {u"number42", kWholeWordCase, false},
      {u"42", kWholeWordCase, true},
  };
  TPdfDocument pdf;
  open(pdf, threePages_);
  pdf.setPageNumber(3);
  for (const Case& c : cases) {
    // Several searches on one page: each closes the one before it.
    EXPECT_EQ(pdf.FindFirst(c.text, c.options, 0, true) != -1, c.found)
        << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)).c_str()
        << " flags " << c.options.flagWord();
  }
}

TEST_F(TPdfDocumentTest, OpeningErrorsFollowTheLastErrorRule) {
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {dir_.path() + "/missing.pdf", "File not found or could not be opened"},
      {dir_.write("damaged.pdf", "this is no PDF at all\n"), "File not in PDF format or corrupted"},
      {dir_.write("empty.pdf", ""), "File not in PDF format or corrupted"},
      {corpusPdf("pypdf_r2-user-password.pdf"), "Password required or incorrect password"},
      {corpusPdf("samplefiles_libreoffice-writer-password.pdf"),
       "Password required or incorrect password"},
  };
  // One object takes all the cases in turn. Each new file name is accepted because the failed load
  // before it left the document inactive.
  TPdfDocument pdf;
  for (const Case& c : cases) {
    pdf.setFileName(c.path);
    pdf.setPageNumber(1);
    EXPECT_EQ(messageOf(pdf), c.message) << c.path;
    EXPECT_FALSE(pdf.Active()) << c.path;  // a failed document load leaves nothing open
  }
  // The document after the failed ones opens normally.
  pdf.setFileName(threePages_);
  EXPECT_EQ(messageOf(pdf), "(opened)");
  EXPECT_EQ(pdf.FindFirst(u"Alpha", kWholeWordCase, 0, true), 0);
}

TEST_F(TPdfDocumentTest, DocumentWithoutPagesFailsAtItsFirstPageAndStaysOpen) {
  TPdfDocument pdf;
  pdf.setFileName(dir_.write("nopages.pdf", makePdf({})));
  pdf.setPageNumber(1);
  EXPECT_EQ(messageOf(pdf), "Cannot open page 1");
  EXPECT_TRUE(pdf.Active());  // the document is open though its page is not
  EXPECT_EQ(pdf.PageCount(), 0);
  // The file name cannot be changed while a document is open, even one whose page failed to load;
  // it has to be closed first.
  EXPECT_THROW(pdf.setFileName(threePages_), EPdfError);
  pdf.setActive(false);
  EXPECT_FALSE(pdf.Active());
  pdf.setFileName(threePages_);
  EXPECT_EQ(messageOf(pdf), "(opened)");
}

TEST_F(TPdfDocumentTest, PageOutsideTheDocumentRaisesAndSearchOnItDoesNotCrash) {
  TPdfDocument pdf;
  open(pdf, threePages_);
  try {
    pdf.setPageNumber(9);
    // Without this, a call that raised nothing would pass unnoticed.
    ADD_FAILURE() << "page 9 of 3 loaded";
  } catch (const EPdfError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open page 9");
  }
  EXPECT_TRUE(pdf.Active());
  // After the failed load no page is current, not even page 1 from before, so a search raises
  // instead of answering from an old page.
  EXPECT_THROW(pdf.FindFirst(u"Alpha", kWholeWordCase, 0, true), EPdfError);
  // Page number 0 is accepted without an error and also leaves no page to search.
  pdf.setPageNumber(0);  // no page
  EXPECT_THROW(pdf.FindFirst(u"Alpha", kWholeWordCase, 0, true), EPdfError);
  pdf.setPageNumber(3);
  EXPECT_EQ(pdf.FindFirst(u"Closing", kWholeWordCase, 0, true), 0);
}

TEST_F(TPdfDocumentTest, PageErrorAfterAnotherDocumentsFailureGivesItsOwnReason) {
  TPdfDocument pdf;
  pdf.setFileName(corpusPdf("pypdf_r2-user-password.pdf"));
  pdf.setPageNumber(1);
  EXPECT_EQ(messageOf(pdf), "Password required or incorrect password");
  // PDFium still holds the password error; it must not be blamed on this document.
  pdf.setFileName(dir_.write("nopages.pdf", makePdf({})));
  EXPECT_EQ(messageOf(pdf), "Cannot open page 1");
  pdf.setActive(false);
  pdf.setFileName(threePages_);
  // The page number is still 1 from above, so page 1 loads here and only the change to page 4
  // fails.
  pdf.setActive(true);
  try {
    pdf.setPageNumber(4);
    ADD_FAILURE() << "page 4 of 3 loaded";
  } catch (const EPdfError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open page 4");
  }
}

TEST_F(TPdfDocumentTest, EmptyTextDoesNotHangTheSearch) {
  TPdfDocument pdf;
  open(pdf, threePages_);
  // Built by count, because a u"\0" literal converted to a string would end at the NUL and come
  // out empty. This one has length 1, yet reads as empty to code that stops at a NUL.
  const std::u16string nulFirst(1, u'\0');
  for (const std::u16string& text : {std::u16string(), nulFirst}) {
    // Each flag word is turned back into a set bit by bit: 0 gives no options, 6 gives seWholeWord
    // and seConsecutive, and 7 gives all three.
    for (unsigned long flags : {0ul, 6ul, 7ul}) {
      TSearchOptions options;
      for (TSearchOption m : {TSearchOption::seCaseSensitive, TSearchOption::seWholeWord,
                              TSearchOption::seConsecutive})
        if (flags & (1ul << static_cast<unsigned>(m))) options.include(m);
      EXPECT_EQ(pdf.FindFirst(text, options, 0, true), -1) << flags;
    }
  }
  EXPECT_EQ(pdf.FindFirst(u"Alpha", kWholeWordCase, 0, true), 0);  // and the page still works
}

TEST_F(TPdfDocumentTest, PageNumberZeroOpensWithoutLoadingAPage) {
  TPdfDocument pdf;
  pdf.setFileName(threePages_);
  pdf.setActive(true);  // PageNumber starts at 0
  EXPECT_TRUE(pdf.Active());
  EXPECT_EQ(pdf.PageCount(), 3);
  // The document is already open, so setting a page number now loads that page at once.
  pdf.setPageNumber(2);
  EXPECT_EQ(pdf.FindFirst(u"Nothing", kWholeWordCase, 0, true), 0);
}

TEST_F(TPdfDocumentTest, ChineseTextIsFoundInARealDocument) {
  TPdfDocument pdf;
  open(pdf, corpusPdf("pypdf_multilang.pdf"));
  bool found = false;
  // The page holding the text is not fixed here: pages are tried from 1 on, and the loop ends at
  // the first match.
  for (int p = 1; p <= pdf.PageCount() && !found; ++p) {
    pdf.setPageNumber(p);
    found = pdf.FindFirst(u"你好世界", kWholeWordCase, 0, true) != -1;
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace lorvane
