// The search in the text of a PDF annotation (a note, free text, a markup's comment):
// the rules of the page search (PDFium's, see pdfium_text_search.h; for texts beyond
// U+FFFF those of page_text_search.h) over the annotation's text instead of the page's.
//
// Threading: stateless; safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/pdf_document.h"

namespace lorvane {

struct AnnotationMatch {
  std::size_t start = 0;  // in the annotation's text, UTF-16 units
  std::size_t length = 0;
};

// The matches of text in annotation, at most maxMatches; an empty text matches nowhere.
std::vector<AnnotationMatch> findInAnnotation(std::u16string_view annotation,
                                              const std::u16string& text, TSearchOptions options,
                                              std::size_t maxMatches);

}  // namespace lorvane
