// The search over a document's kept text units (the text cache's entries): the same
// answer, for every set of texts and both case rules, as the document's own matcher
// gives from the file.
//
// Threading: stateless; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cache/text_cache.h"

namespace lorvane {

// How a kind of document compares its units with the texts.
enum class UnitComparison : std::uint8_t {
  // A text inside one unit; without match case both sides by their simple upper-case
  // mapping (Word and WPS main text, slides, OpenDocument text, RTF, OFD).
  kText = 1,
  // A text inside one cell; without match case only the letters a to z folded
  // (workbooks, OpenDocument spreadsheets).
  kCell = 2,
  // PDFium's search of a page: blanks dropped from the texts, whole word, words of a
  // script without spaces across line breaks (PDF pages).
  kPdfPage = 3,
};

// True when one of the ","-separated texts occurs as comparison says in one of units.
bool unitsHoldAnyText(const std::vector<cache::TextUnit>& units, UnitComparison comparison,
                      const std::u16string& texts, bool matchCase);

}  // namespace lorvane
