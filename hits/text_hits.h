// The hit finders of each kind of file; findHits chooses one. Internal.
#pragma once

#include <string>

#include "hits/hit_collector.h"
#include "matchers/document_kind.h"
#include "matchers/text_unit_matcher.h"
#include "office/main_text.h"
#include "pdf/pdf_document.h"

namespace lorvane::hits {

// Each throws std::exception with the reason when the file cannot be read.
void findTextHits(const std::string& path, const HitRequest& request, HitCollector& out);
void findWordHits(const std::string& path, const HitRequest& request, HitCollector& out);
void findSheetHits(const std::string& path, const HitRequest& request, bool openDocument,
                   HitCollector& out);
void findPdfHits(const std::string& path, const HitRequest& request, HitCollector& out);
void findImageHits(const std::string& path, const HitRequest& request, HitCollector& out);

// The texts and flags a PDF page is searched with, as the PDF matcher searches it:
// blanks removed from the texts, whole word and consecutive, match case as the request.
struct PdfPageSearch {
  std::vector<std::u16string> texts;
  TSearchOptions options;
};
PdfPageSearch pdfPageSearch(const HitRequest& request);

// The hits in a page's text, searched as PDFium searches a page (and as the page itself
// does for characters it cannot find), each named as page number; recognised marks
// them as found in a scan's recognised text.
void listPageTextHits(std::u16string_view page, std::int64_t number,
                      const std::vector<std::u16string>& texts, bool matchCase, bool recognised,
                      HitCollector& out);
inline void listRecognisedPageHits(std::u16string_view page, std::int64_t number,
                                   const std::vector<std::u16string>& texts, bool matchCase,
                                   HitCollector& out) {
  listPageTextHits(page, number, texts, matchCase, true, out);
}
void findRtfHits(const std::string& path, const HitRequest& request, HitCollector& out);
// Slides, OpenDocument text and OFD: readers that hand over text units.
void findUnitHits(const std::string& path, const HitRequest& request, DocumentKind kind,
                  HitCollector& out);

// The hits in one of a PDF page's annotations (a note, a comment), named as the page's
// comment: the annotation search, with the PDF matcher's options.
void annotationHits(std::u16string_view note, std::int64_t page,
                    const std::vector<std::u16string>& texts, TSearchOptions options,
                    HitCollector& out);
// The hits of a Word or WPS document's text (paragraphs counted by their marks).
void mainTextHits(const office::MainText& doc, const HitRequest& request, HitCollector& out);
// The hits of one unit (a paragraph, a cell, a text object) at place, in order of
// position. False once no more are wanted.
bool unitHits(TextUnitMatcher& matcher, std::u16string_view unit, const HitPlace& place,
              HitCollector& out);

}  // namespace lorvane::hits
