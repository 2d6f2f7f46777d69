// A hit: one place where one of the texts of a search occurs in a file, with the text
// around it, as the preview and lorvane-cli -o hits show it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "matchers/failure_kind.h"
#include "platform/story.h"

namespace lorvane::hits {

// What the number of a place counts.
enum class PlaceKind : std::uint8_t {
  kLine,        // text files: the line (lines end at CR LF, lone CR or lone LF)
  kParagraph,   // Word, RTF, OpenDocument text, slides: the paragraph
  kTableCell,   // Word: the paragraph, which ends a table cell
  kCell,        // spreadsheets: sheet and cell
  kPage,        // PDF: the page
  kTextObject,  // OFD: the text object
};

struct HitPlace {
  PlaceKind kind = PlaceKind::kLine;
  std::int64_t number = 0;  // 1-based line, paragraph, page or text object
  std::u16string sheet;     // kCell: the sheet's name
  std::int32_t row = 0;     // kCell: 0-based
  std::int32_t column = 0;  // kCell: 0-based
  // Outside the main story (searched with the all-text option): which story, and its
  // piece's number where the story numbers them (footnote 3), else 0. number then
  // counts the paragraphs of that piece (PDF: the page the annotation is on).
  Story story = Story::kMain;
  std::int32_t storyNumber = 0;
  // kPage: the page's text was recognised from its picture (a scan, a picture file).
  bool recognised = false;
};

struct Hit {
  std::u16string text;  // the text that matched, as it was searched for
  HitPlace place;
  // The line, paragraph, cell or page line that holds the hit, cut to about
  // kContextRadius characters on each side of it; the hit is context[start, start +
  // length), in UTF-16 code units.
  std::u16string context;
  std::size_t start = 0;
  std::size_t length = 0;
  bool cutBefore = false;  // context does not reach back to the start of its line
  bool cutAfter = false;   // nor on to its end
};

inline constexpr std::size_t kContextRadius = 80;

struct HitLimits {
  std::size_t maxListed = 1000;           // hits listed per file
  std::uint64_t maxCounted = 10'000'000;  // hits counted per file; beyond, "at least"
  // Text files are decoded in pieces of this many bytes: the first hit of a large file
  // is known after one piece. Small pieces let tests check the seams.
  std::size_t textPieceBytes = std::size_t{1} << 20;
};

struct HitResult {
  std::vector<Hit> hits;    // the first maxListed, in document order
  std::uint64_t total = 0;  // hits counted, listed ones included
  bool totalExact = true;   // false when counting stopped at maxCounted
  bool cancelled = false;   // the request was cancelled: what is here is partial
  std::string error;        // not empty: the file could not be read, and why
  FailureKind errorKind = FailureKind::kOther;  // with error: what kind of failure it is
};

}  // namespace lorvane::hits
