// The reader of a worksheet part: rows and cells, each stored into the sheet's cell
// store as it ends (no element tree, no list of cells), with array and data-table
// areas and the cached results of formulas. The usual shapes of rows and cells are
// taken by the raw path (raw_scan.h), everything else by the element events.
//
// Threading: on the loading thread.
#pragma once

#include <cstdint>

#include "package/byte_stream.h"
#include "spreadsheet/cell_store.h"
#include "spreadsheet/xlsx/part_reading.h"

namespace lorvane::xlsx {

// What one worksheet part held.
struct WorksheetCounts {
  std::int64_t cells = 0;
  std::int64_t rows = 0;
};

// Reads the part into store. cellFormatCount: the style sheet's number of cell
// formats (-1 without a style sheet), which every style index must stay below.
WorksheetCounts readWorksheetPart(InputStream& part, TXLSCellStore& store, int cellFormatCount,
                                  const MemoryBudget& budget);

// Reads a chart-sheet part, which holds no cells: only its form is checked.
void readChartSheetPart(InputStream& part);

}  // namespace lorvane::xlsx
