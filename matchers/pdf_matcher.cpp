#include "matchers/pdf_matcher.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "matchers/failure_log.h"
#include "matchers/failure_messages.h"
#include "matchers/ocr_matcher.h"
#include "matchers/shared_flags.h"
#include "matchers/unit_search.h"
#include "ocr/recognizer.h"
#include "pdf/annotation_search.h"
#include "platform/delimited_list.h"

namespace lorvane {

TPdfDocument& pdfDocument() {
  static TPdfDocument document;  // destroyed at exit, which closes what is still open
  return document;
}

bool findinpdf(const std::string& path, const std::u16string& texts) {
  return findinpdf(path, RunRequest::forTexts(texts, matchCaseFlag.load()));
}

bool findinpdf(const std::string& path, const RunRequest& request) {
  const std::u16string& texts = request.texts;
  // PDFium's page text carries no blanks the user could have meant: they go.
  std::u16string joined = texts;
  joined.erase(std::remove(joined.begin(), joined.end(), u' '), joined.end());
  const std::vector<std::u16string> list = splitDelimited(joined, u',');

  TSearchOptions options{TSearchOption::seCaseSensitive, TSearchOption::seWholeWord,
                         TSearchOption::seConsecutive};
  TPdfDocument& pdf = pdfDocument();
  // With the option, a page of pictures without text is recognised and searched as
  // its text would have been; the first page that cannot be stops the recognition
  // of the rest (one entry says why), and so does the bound on recognised pages.
  bool recognising = request.ocr.enabled;
  int recognised = 0;
  const auto recognisePage = [&](int p) -> bool {
    if (recognised >= ocr::kMaxPages) {
      char reason[96];
      std::snprintf(reason, sizeof reason, failure_messages::kPdfTooManyScannedPages,
                    ocr::kMaxPages);
      failureLog().add(failure_messages::kPdf, reason, path, FailureKind::kTooLarge);
      recognising = false;
      return false;
    }
    std::u16string text;
    try {
      text = recognisePdfPage(pdf, request);
    } catch (const std::exception& e) {
      char reason[96];
      std::snprintf(reason, sizeof reason, failure_messages::kPdfPageNotRecognised, p);
      failureLog().add(failure_messages::kPdf, std::string(reason) + e.what(), path,
                       ocrFailureKind(e));
      recognising = false;
      return false;
    }
    ++recognised;
    if (request.onPageRecognised) request.onPageRecognised();
    if (request.keep) {
      request.keep->add(kRecognisedPlace | static_cast<std::uint64_t>(p), text);
      return false;
    }
    return recognisedPageHolds(text, request);
  };
  try {
    // A run that failed on the previous file may have left it open.
    pdf.setActive(false);
    pdf.setFileName(path);
    pdf.setPageNumber(1);
    pdf.setActive(true);
    const int n = pdf.PageCount();
    // A document none of whose pages has text but some of which show pictures is a
    // scan: nothing in it could be found, which its entry tells the user.
    bool sawText = false, sawImage = false;
    if (request.keep) request.keep->setComparison(UnitComparison::kPdfPage);
    // Kept, every page's text is read instead of searched.
    const std::vector<std::u16string> none;
    for (int p = 1; p <= n; ++p) {
      pdf.setPageNumber(p);
      if (request.keep) request.keep->add(static_cast<std::uint64_t>(p), pdf.PageText());
      for (const std::u16string& text : request.keep ? none : list) {
        if (!request.matchCase) options.exclude(TSearchOption::seCaseSensitive);
        if (pdf.FindFirst(text, options, 0, true) != -1) {
          pdf.setActive(false);
          return true;
        }
      }
      if (request.allText) {
        // The page's notes and comments, with the same rules.
        for (const std::u16string& note : pdf.PageAnnotationTexts()) {
          if (request.keep)
            request.keep->add(kAnnotationPlace | static_cast<std::uint64_t>(p), note);
          for (const std::u16string& text : request.keep ? none : list) {
            if (!findInAnnotation(note, text, options, 1).empty()) {
              pdf.setActive(false);
              return true;
            }
          }
        }
      }
      if (recognising && pdf.PageCharCount() == 0 && pdf.PageHasImage()) {
        sawImage = true;
        if (recognisePage(p)) {
          pdf.setActive(false);
          return true;
        }
      }
      if (!sawText) {
        sawText = pdf.PageCharCount() > 0;
        if (!sawText && !sawImage) sawImage = pdf.PageHasImage();
      }
    }
    pdf.setActive(false);
    // Recognised, or said why not: the scan needs no entry of its own.
    if (!sawText && sawImage && !request.ocr.enabled)
      failureLog().add(failure_messages::kPdf, pdf_messages::kNoTextLayer, path,
                       FailureKind::kNoTextLayer);
    return false;
  } catch (const std::exception& e) {
    failureLog().add(failure_messages::kPdf, e, path);
  } catch (...) {
    failureLog().add(failure_messages::kPdf, pdf_messages::kUnknownError, path,
                     FailureKind::kOther);
  }
  try {
    pdf.setActive(false);
  } catch (...) {
    // Closing only releases handles; nothing here can be reported more usefully.
  }
  return false;
}

}  // namespace lorvane
