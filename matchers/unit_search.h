// The text units of a document kept for the text cache, and the search over them: the
// same answer, for every set of texts and both case rules, as the document's own
// matcher gives from the file.
//
// A matcher given a UnitSink (RunRequest::keep) reads its whole document and hands
// over every unit it would search, in the order it would search them, instead of
// answering; the failures it logs on the way are kept with the number of units handed
// over before each. answerFromUnits then answers as the matcher would have: found when
// a unit holds a text, and the failures the matcher would have met before it stopped
// at the first such unit (all of them when none holds one).
//
// Threading: a sink belongs to one reading; answerFromUnits is stateless.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cache/text_cache.h"
#include "matchers/document_kind.h"
#include "matchers/failure_log.h"

namespace lorvane {

struct RunRequest;

// How a kind of document compares its units with the texts.
enum class UnitComparison : std::uint8_t {
  kNone = 0,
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

class UnitSink {
 public:
  // The matcher that reads the document says how its units compare.
  void setComparison(UnitComparison comparison) { comparison_ = comparison; }
  // Room for about this much text before the first unit comes (the file's size says
  // how much a document may yield): a buffer grown a doubling at a time is copied and
  // its pages touched anew at each step.
  void expect(std::uint64_t bytes);
  void add(std::uint64_t place, std::u16string_view text);
  // The index of a name the places refer to (a sheet's name), added once.
  std::uint32_t label(std::u16string_view name);
  // The document as kept, with the failures the reading logged (in order); the sink is
  // empty afterwards.
  cache::Document finish(const std::vector<FailureEntry>& failures);

 private:
  UnitComparison comparison_ = UnitComparison::kNone;
  cache::Document document_;
  std::vector<std::uint32_t> unitsBeforeFailure_;  // per failure seen logged: units before it
};

// The place of a PDF annotation's text: its page's, marked.
inline constexpr std::uint64_t kAnnotationPlace = std::uint64_t{1} << 63;
// The place of a page's recognised text (a scanned PDF page, a picture's page): its
// page's, marked, searched as a page is.
inline constexpr std::uint64_t kRecognisedPlace = std::uint64_t{1} << 62;

// A cell's place: its sheet, row and column (0-based).
inline std::uint64_t cellPlace(std::uint32_t sheet, std::uint32_t row, std::uint32_t col) {
  return (static_cast<std::uint64_t>(sheet) << 34) | (static_cast<std::uint64_t>(row) << 14) | col;
}

class TXLSWorkbook;
// Hands every cell of every sheet of a loaded workbook to sink, with the sheets' names.
void keepCells(TXLSWorkbook& book, UnitSink& sink);

// The key of a document's kept units: the file as it is now, the kind whose reader
// reads it and that reader's version, and the request's reading options. nullopt when
// the file cannot be examined or its kind is never kept.
std::optional<cache::EntryKey> keptEntryKey(const std::string& path, DocumentKind kind,
                                            const RunRequest& request);

// A filter over a document's kept units: every character and every pair of
// neighbouring characters they hold (in PDF units the neighbours across blanks, which
// PDFium's search passes over between words), folded so that characters any comparison takes as
// equal fall together, in a Bloom filter. filterMayHold answers false only when none of the
// request's texts can occur in the units: such a document is answered without
// unpacking them.
std::string unitFilter(const cache::Document& document);
bool filterMayHold(std::string_view filter, const RunRequest& request);

struct KeptAnswer {
  bool found = false;
  std::vector<FailureEntry> failures;
};

// The answer the document's matcher gives for the request's texts and case rule.
KeptAnswer answerFromUnits(const cache::Document& document, const RunRequest& request);

// The index of the first of document's units holding one of the ","-separated texts,
// compared as comparison says; unitCount() when none does.
std::size_t firstUnitHolding(const cache::Document& document, UnitComparison comparison,
                             const std::u16string& texts, bool matchCase);

}  // namespace lorvane
