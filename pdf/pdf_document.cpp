#include "pdf/pdf_document.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "pdf/page_text_search.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"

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
  own_.active = false;
  // PDFium's search never ends for an empty text (its next match is always found
  // again at the same place), so an empty text is answered here: no match.
  if (Text.empty() || Text.front() == u'\0') return -1;
  if (needsOwnPageSearch(Text)) {
    const bool matchCase = Options.contains(TSearchOption::seCaseSensitive);
    if (!ownPageReady_ || ownPageUpper_ != !matchCase) {
      ownPage_ = PageText();
      if (!matchCase) upperCaseInPlace(ownPage_);
      ownPageReady_ = true;
      ownPageUpper_ = !matchCase;
    }
    own_.needle = Text.substr(0, Text.find(u'\0'));
    if (!matchCase) upperCaseInPlace(own_.needle);
    own_.wholeWord = Options.contains(TSearchOption::seWholeWord);
    own_.consecutive = Options.contains(TSearchOption::seConsecutive);
    own_.active = true;
    return ownFind(static_cast<std::size_t>(std::max(StartIndex, 0)));
  }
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
  if (own_.active) return ownFind(own_.at + (own_.consecutive ? 1 : own_.needle.size()));
  if (!search_ || !api_->FPDFText_FindNext(search_)) return -1;
  return api_->FPDFText_GetSchResultIndex(search_);
}

int TPdfDocument::FoundLength() const {
  if (own_.active) return static_cast<int>(own_.needle.size());
  if (!search_) return 0;
  return std::max(api_->FPDFText_GetSchCount(search_), 0);
}

int TPdfDocument::ownFind(std::size_t from) {
  std::size_t at = findInPageText(ownPage_, own_.needle, own_.wholeWord, from);
  if (at == std::u16string::npos) {
    own_.active = false;
    return -1;
  }
  own_.at = at;
  return static_cast<int>(at);
}

int TPdfDocument::PageCharCount() {
  loadTextPage();
  return std::max(api_->FPDFText_CountChars(textPage_), 0);
}

bool TPdfDocument::PageHasImage() {
  return PageImages(false) > 0;
}

std::uint64_t TPdfDocument::PageLargestImagePixels() {
  return PageImages(true);
}

std::uint64_t TPdfDocument::PageImages(bool largest) {
  if (!page_) return 0;
  std::uint64_t most = 0;
  constexpr int kImage = 3;
  constexpr int kForm = 5;
  // Forms nest: each level is looked into, to a bounded depth and number of objects.
  constexpr int kMaxDepth = 16;
  constexpr long kMaxObjects = 1'000'000;
  long visited = 0;
  struct Level {
    PdfiumPageObjectHandle* form;  // nullptr: the page itself
    int next, count;
  };
  std::vector<Level> stack;
  stack.push_back({nullptr, 0, std::max(api_->FPDFPage_CountObjects(page_), 0)});
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next >= level.count || ++visited > kMaxObjects) {
      stack.pop_back();
      if (visited > kMaxObjects) return most;
      continue;
    }
    const int i = level.next++;
    PdfiumPageObjectHandle* object =
        level.form ? api_->FPDFFormObj_GetObject(level.form, static_cast<unsigned long>(i))
                   : api_->FPDFPage_GetObject(page_, i);
    if (!object) continue;
    const int type = api_->FPDFPageObj_GetType(object);
    if (type == kImage) {
      unsigned int width = 0, height = 0;
      if (!largest) return 1;
      if (api_->FPDFImageObj_GetImagePixelSize(object, &width, &height))
        most = std::max<std::uint64_t>(most, std::uint64_t{width} * height);
      else
        most = std::max<std::uint64_t>(most, 1);
    }
    if (type == kForm && stack.size() < kMaxDepth)
      stack.push_back({object, 0, std::max(api_->FPDFFormObj_CountObjects(object), 0)});
  }
  return most;
}

std::vector<std::u16string> TPdfDocument::PageAnnotationTexts() {
  std::vector<std::u16string> texts;
  if (!page_) return texts;
  constexpr int kLink = 2, kPopup = 16, kWidget = 20;
  // A page with more annotations than this is not a document a person wrote notes in.
  constexpr int kMaxAnnotations = 10'000;
  // A note's text is a few lines; one longer than this is left out.
  constexpr unsigned long kMaxTextBytes = 1ul << 20;
  const int n = std::min(api_->FPDFPage_GetAnnotCount(page_), kMaxAnnotations);
  for (int i = 0; i < n; ++i) {
    PdfiumAnnotationHandle* annot = api_->FPDFPage_GetAnnot(page_, i);
    if (!annot) continue;
    const int subtype = api_->FPDFAnnot_GetSubtype(annot);
    if (subtype != kLink && subtype != kPopup && subtype != kWidget) {
      unsigned long bytes = api_->FPDFAnnot_GetStringValue(annot, "Contents", nullptr, 0);
      if (bytes > 2) {
        bytes = std::min(bytes, kMaxTextBytes);
        std::u16string text(bytes / 2, u'\0');
        unsigned long got = api_->FPDFAnnot_GetStringValue(
            annot, "Contents", reinterpret_cast<unsigned short*>(text.data()), bytes);
        if (got <= bytes) {
          text.resize(std::min<std::size_t>(text.size(), got / 2));
          while (!text.empty() && text.back() == u'\0') text.pop_back();
          if (!text.empty()) texts.push_back(std::move(text));
        }
      }
    }
    api_->FPDFPage_CloseAnnot(annot);
  }
  return texts;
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

TPdfDocument::GrayPage TPdfDocument::RenderPageGray(int dpi, std::uint64_t maxPixels) {
  if (!page_) raiseLastError(pdf_messages::kCannotOpenPage + std::to_string(pageNumber_));
  const double widthPt = api_->FPDF_GetPageWidthF(page_);
  const double heightPt = api_->FPDF_GetPageHeightF(page_);
  GrayPage out;
  if (!(widthPt > 0) || !(heightPt > 0)) return out;
  double scale = dpi / 72.0;
  // A page of giant size is drawn smaller rather than refused: its text is as large.
  const double pixels = widthPt * scale * heightPt * scale;
  if (pixels > static_cast<double>(maxPixels)) scale *= std::sqrt(maxPixels / pixels);
  out.width = std::max(1, static_cast<int>(widthPt * scale));
  out.height = std::max(1, static_cast<int>(heightPt * scale));
  out.dpi = static_cast<int>(scale * 72.0 + 0.5);
  PdfiumBitmapHandle* bitmap = api_->FPDFBitmap_Create(out.width, out.height, 0);
  if (!bitmap) throw std::bad_alloc();
  api_->FPDFBitmap_FillRect(bitmap, 0, 0, out.width, out.height, 0xFFFFFFFF);
  // FPDF_ANNOT (1): what annotations show is part of the page a reader sees.
  api_->FPDF_RenderPageBitmap(bitmap, page_, 0, 0, out.width, out.height, 0, 1);
  const auto* bgrx = static_cast<const unsigned char*>(api_->FPDFBitmap_GetBuffer(bitmap));
  const int stride = api_->FPDFBitmap_GetStride(bitmap);
  try {
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  } catch (...) {
    api_->FPDFBitmap_Destroy(bitmap);
    throw;
  }
  for (int y = 0; y < out.height; ++y) {
    const unsigned char* row = bgrx + static_cast<std::ptrdiff_t>(y) * stride;
    unsigned char* to = out.pixels.data() + static_cast<std::ptrdiff_t>(y) * out.width;
    for (int x = 0; x < out.width; ++x) {
      const unsigned char* p = row + 4 * x;
      to[x] = static_cast<unsigned char>((p[0] * 114 + p[1] * 587 + p[2] * 299) / 1000);
    }
  }
  api_->FPDFBitmap_Destroy(bitmap);
  return out;
}

void TPdfDocument::loadTextPage() {
  if (textPage_) return;
  // No page (inactive, or PageNumber 0) is a failed text-page load, not a crash.
  if (page_) textPage_ = api_->FPDFText_LoadPage(page_);
  if (!textPage_) raiseLastError(pdf_messages::kCannotOpenTextPage);
}

void TPdfDocument::open() {
  api_ = &pdfiumApi();
  // The file is opened as every reader opens one (never blocking on a FIFO, regular
  // files only), and PDFium reads that very file through its descriptor, whatever
  // the name comes to mean meanwhile. What it cannot open it reports as PDFium would.
  OpenedFile file = openRegularFile(fileName_);
  if (file.fd < 0) throw EPdfError(pdf_messages::kFileNotFound, FailureKind::kReadError);
  fd_ = file.fd;
  const std::string viaDescriptor = "/proc/self/fd/" + std::to_string(fd_);
  // No form environment is set up, so none of the document's scripts or actions runs.
  document_ = api_->FPDF_LoadDocument(viaDescriptor.c_str(), password_.c_str());
  if (!document_) {
    ::close(fd_);
    fd_ = -1;
    raiseLastError(pdf_messages::kCannotLoadDocument + fileName_);
  }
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
  own_.active = false;
  ownPageReady_ = false;
  ownPage_.clear();
  if (search_) api_->FPDFText_FindClose(search_);
  if (textPage_) api_->FPDFText_ClosePage(textPage_);
  if (page_) api_->FPDF_ClosePage(page_);
  search_ = nullptr;
  textPage_ = nullptr;
  page_ = nullptr;
}

void TPdfDocument::closeDocument() {
  if (fd_ >= 0 && !document_) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!document_) return;
  closePage();
  api_->FPDF_CloseDocument(document_);
  document_ = nullptr;
  ::close(fd_);
  fd_ = -1;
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
