// TPdfDocument: one PDF document opened through PDFium, one page of it loaded at a
// time, and PDFium's text search run on that page.
//
// Threading: not thread-safe. The program keeps one object, used by the search
// worker only; at most one document is open at a time.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "pdf/pdf_error.h"
#include "pdf/pdfium_library.h"

namespace lorvane {

// Members of TSearchOptions; each one's value is its bit number in PDFium's flag word.
enum class TSearchOption : unsigned {
  seCaseSensitive = 0,  // FPDF_MATCHCASE 0x1
  seWholeWord = 1,      // FPDF_MATCHWHOLEWORD 0x2
  seConsecutive = 2,    // FPDF_CONSECUTIVE 0x4
};

// A set of TSearchOption whose bit pattern is handed to PDFium unchanged.
class TSearchOptions {
 public:
  constexpr TSearchOptions() = default;
  constexpr TSearchOptions(std::initializer_list<TSearchOption> members) {
    for (TSearchOption m : members) include(m);
  }
  constexpr void include(TSearchOption m) { bits_ |= bit(m); }
  constexpr void exclude(TSearchOption m) { bits_ &= ~bit(m); }
  constexpr bool contains(TSearchOption m) const { return (bits_ & bit(m)) != 0; }
  constexpr unsigned long flagWord() const { return bits_; }

 private:
  static constexpr unsigned long bit(TSearchOption m) { return 1ul << static_cast<unsigned>(m); }
  unsigned long bits_ = 0;
};

class TPdfDocument {
 public:
  TPdfDocument() = default;
  ~TPdfDocument();  // closes an open document
  TPdfDocument(const TPdfDocument&) = delete;
  TPdfDocument& operator=(const TPdfDocument&) = delete;

  // True exactly while a document is open.
  bool Active() const { return document_ != nullptr; }
  // true while inactive: loads the library if needed, opens FileName and loads page
  // PageNumber unless it is 0. false: closes the open document, if any. Raises
  // EPdfError; a failed page load leaves the document open (still active).
  void setActive(bool active);

  const std::string& FileName() const { return fileName_; }
  // Raises EPdfError while active.
  void setFileName(const std::string& fileName);

  // Handed to PDFium when opening; always empty in this program.
  const std::string& Password() const { return password_; }
  void setPassword(const std::string& password) { password_ = password; }

  // 1-based; 0 means no page.
  std::int32_t PageNumber() const { return pageNumber_; }
  // A new value replaces the loaded page while active; the same value does nothing.
  void setPageNumber(std::int32_t pageNumber);

  // The open document's page count; 0 while inactive.
  int PageCount() const;

  // Starts a search for Text on the current page (its text is extracted on the
  // first search) and returns the 0-based character index of the first match, or
  // -1. The search stays open until the next FindFirst, a page change or closing.
  // An empty Text matches nowhere. Only the forward direction (DirectionUp true) is
  // supported. A Text with characters beyond U+FFFF is looked for in the page text
  // (PageText) by the same options, since PDFium's own search never finds those.
  int FindFirst(const std::u16string& Text, TSearchOptions Options, int StartIndex,
                bool DirectionUp);
  // The search that FindFirst started, continued: the 0-based character index of the
  // next match, or -1 when there is none (or no search is open).
  int FindNext();
  // The number of characters of the match just found (0 when there is none).
  int FoundLength() const;
  // The text of the current page as PDFium extracts it for its search, so that the
  // indexes FindFirst and FindNext give point into it. Raises EPdfError.
  std::u16string PageText();

  // The number of characters PDFium extracts from the current page (0: no text
  // layer on it). Raises EPdfError.
  int PageCharCount();
  // True when the current page draws a picture (an image object, also inside a form
  // object), the mark of a scanned page.
  bool PageHasImage();
  // The pixels of the page's largest picture as declared (width x height; nothing is
  // decoded), 0 when it has none: what drawing it would inflate.
  std::uint64_t PageLargestImagePixels();
  // The texts of the current page's annotations that carry one (notes, free text,
  // the comments of markup such as highlights), in the page's order; links, form
  // fields and pop-up windows (which repeat their parent's text) are left out.
  std::vector<std::u16string> PageAnnotationTexts();

  // The current page drawn in 8-bit gray (0 black, 255 white) at dpi, or smaller where
  // that would take more than maxPixels: the rows of width bytes, one after another.
  struct GrayPage {
    int width = 0;
    int height = 0;
    int dpi = 0;
    std::vector<unsigned char> pixels;
  };
  GrayPage RenderPageGray(int dpi, std::uint64_t maxPixels);

 private:
  // PageHasImage (any picture) and PageLargestImagePixels (largest) by one walk.
  std::uint64_t PageImages(bool largest);
  // The search for a Text PDFium cannot find, over the page text.
  struct OwnSearch {
    std::u16string needle;  // upper-cased without match case
    bool wholeWord = false;
    bool consecutive = false;
    std::size_t at = 0;
    bool active = false;
  };
  int ownFind(std::size_t from);

  void open();
  void loadPage();
  void loadTextPage();
  void closePage();
  void closeDocument();
  // Raises EPdfError with PDFium's reason for its last failure, or operation when
  // PDFium gives none.
  [[noreturn]] void raiseLastError(const std::string& operation) const;

  std::string fileName_;
  std::string password_;
  std::int32_t pageNumber_ = 0;
  const PdfiumApi* api_ = nullptr;
  PdfiumDocumentHandle* document_ = nullptr;
  int fd_ = -1;  // the open document's file, which PDFium reads through /proc/self/fd
  PdfiumPageHandle* page_ = nullptr;
  PdfiumTextPageHandle* textPage_ = nullptr;
  PdfiumSearchHandle* search_ = nullptr;
  OwnSearch own_;
  std::u16string ownPage_;     // the current page's text, for own_; upper-cased as
  bool ownPageReady_ = false;  // ownPageUpper_ says
  bool ownPageUpper_ = false;
  unsigned long staleError_ = 0;  // PDFium's last error when the document opened
};

}  // namespace lorvane
