// The cells of an OpenDocument spreadsheet (.ods, .ots, .fods): every sheet in order,
// and in it every cell that shows text, with its row and column. A cell's text is the
// text of its paragraphs joined by line feeds (what the cell shows: the formatted
// number, date or formula result, not the value behind it); a cell without paragraphs
// shows its string value. Comments, ruby readings and shapes anchored to a cell are not
// its text.
//
// Repeated rows and columns are given once per position they cover, up to a budget of
// copies per spreadsheet (kMaxRepeatedCells); beyond it, copies are left out: every
// text is still given at its first position, and it is the same wherever it repeats. Positions run
// on past any sheet size; the receiver drops what it cannot hold.
//
// Threading: one reading per thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "package/byte_stream.h"

namespace lorvane::opendocument {

class OdsCellSink {
 public:
  virtual ~OdsCellSink() = default;
  // A new sheet begins; the cells that follow are its own.
  virtual void sheet(std::u16string_view name) = 0;
  // A cell that shows text; row and column are 0-based.
  virtual void cell(std::int64_t row, std::int64_t column, std::u16string_view text) = 0;
};

inline constexpr std::int64_t kMaxRepeatedCells = std::int64_t{1} << 20;
// A sheet count no spreadsheet reaches.
inline constexpr int kMaxSheets = 10000;

// Reads the body XML (content.xml or a flat file). Throws XmlError (or the stream's
// errors) on damaged XML, OdfError for more sheets than kMaxSheets.
void readOdsCells(InputStream& content, OdsCellSink& sink);

}  // namespace lorvane::opendocument
