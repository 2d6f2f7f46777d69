#include "pdf/pdf_document.h"

#include <algorithm>

namespace lorvane {

TPdfDocument::~TPdfDocument() {
  closeDocument();
}

void TPdfDocument::setActive(bool active) {
  if (active == Active()) return;
  if (active)
    open();
  else
    closeDocument();
}

void TPdfDocument::setFileName(const std::string& fileName) {
  if (Active()) throw EPdfError(pdf_messages::kFileNameWhileActive);
  fileName_ = fileName;
}

void TPdfDocument::setPageNumber(std::int32_t pageNumber) {
  if (pageNumber == pageNumber_) return;
  pageNumber_ = pageNumber;
  if (!Active()) return;
  closePage();
  if (pageNumber_ != 0) loadPage();
}

int TPdfDocument::PageCount() const {
  if (!Active()) return 0;
  int n = api_->FPDF_GetPageCount(document_);
  return n < 0 ? 0 : n;
}

int TPdfDocument::FindFirst(const std::u16string& Text, TSearchOptions Options, int StartIndex,
                            bool DirectionUp) {
  if (!DirectionUp) throw EPdfError(pdf_messages::kBackwardSearch);
  if (search_) {
    api_->FPDFText_FindClose(search_);
    search_ = nullptr;
  }
  // PDFium's search never ends for an empty text (its next match is always found
  // again at the same place), so an empty text is answered here: no match.
  if (Text.empty() || Text.front() == u'\0') return -1;
  loadTextPage();
  static_assert(sizeof(char16_t) == sizeof(unsigned short));
  search_ =
      api_->FPDFText_FindStart(textPage_, reinterpret_cast<const unsigned short*>(Text.c_str()),
                               Options.flagWord(), StartIndex);
  if (!search_) raiseLastError(pdf_messages::kCannotStartFind);
  if (!api_->FPDFText_FindNext(search_)) return -1;
  return api_->FPDFText_GetSchResultIndex(search_);
}

int TPdfDocument::FindNext() {
  if (!search_ || !api_->FPDFText_FindNext(search_)) return -1;
  return api_->FPDFText_GetSchResultIndex(search_);
}

int TPdfDocument::FoundLength() const {
  if (!search_) return 0;
  return std::max(api_->FPDFText_GetSchCount(search_), 0);
}

std::u16string TPdfDocument::PageText() {
  loadTextPage();
  const int n = api_->FPDFText_CountChars(textPage_);
  if (n <= 0) return {};
  std::u16string text(static_cast<std::size_t>(n) + 1, u'\0');
  int written =
      api_->FPDFText_GetText(textPage_, 0, n, reinterpret_cast<unsigned short*>(text.data()));
  // The count includes the terminating NUL.
  text.resize(static_cast<std::size_t>(std::clamp(written - 1, 0, n)));
  return text;
}

void TPdfDocument::loadTextPage() {
  if (textPage_) return;
  // No page (inactive, or PageNumber 0) is a failed text-page load, not a crash.
  if (page_) textPage_ = api_->FPDFText_LoadPage(page_);
  if (!textPage_) raiseLastError(pdf_messages::kCannotOpenTextPage);
}

void TPdfDocument::open() {
  api_ = &pdfiumApi();
  // Paths reach PDFium as UTF-8, its file-name encoding on this platform. No form
  // environment is set up, so none of the document's scripts or actions runs.
  document_ = api_->FPDF_LoadDocument(fileName_.c_str(), password_.c_str());
  if (!document_) raiseLastError(pdf_messages::kCannotLoadDocument + fileName_);
  // PDFium only ever sets its last error and never clears it, so what it holds now
  // is left over from an earlier document; see raiseLastError.
  staleError_ = api_->FPDF_GetLastError();
  if (pageNumber_ != 0) loadPage();
}

void TPdfDocument::loadPage() {
  page_ = api_->FPDF_LoadPage(document_, pageNumber_ - 1);
  if (!page_) raiseLastError(pdf_messages::kCannotOpenPage + std::to_string(pageNumber_));
}

void TPdfDocument::closePage() {
  if (search_) api_->FPDFText_FindClose(search_);
  if (textPage_) api_->FPDFText_ClosePage(textPage_);
  if (page_) api_->FPDF_ClosePage(page_);
  search_ = nullptr;
  textPage_ = nullptr;
  page_ = nullptr;
}

void TPdfDocument::closeDocument() {
  if (!document_) return;
  closePage();
  api_->FPDF_CloseDocument(document_);
  document_ = nullptr;
}

void TPdfDocument::raiseLastError(const std::string& operation) const {
  unsigned long code = api_ ? api_->FPDF_GetLastError() : 0;
  // After a successful open, an unchanged code was not set by the call that just
  // failed: it would blame this document for another one's fault (say, a password).
  if (document_ && code == staleError_) code = 0;
  switch (code) {
    case 0:
      throw EPdfError(operation, FailureKind::kDamaged);
    case 2:
      throw EPdfError(pdf_messages::kFileNotFound, FailureKind::kReadError);
    case 3:
      throw EPdfError(pdf_messages::kFileFormat, FailureKind::kDamaged);
    case 4:
      throw EPdfError(pdf_messages::kPassword, FailureKind::kEncrypted);
    case 5:
      throw EPdfError(pdf_messages::kSecurity, FailureKind::kEncrypted);
    case 6:
      throw EPdfError(pdf_messages::kPageError, FailureKind::kDamaged);
    default:
      throw EPdfError(pdf_messages::kUnknownError);
  }
}

}  // namespace lorvane
