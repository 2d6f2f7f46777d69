// The small value types of the workbook model: cell kinds, error codes, formula
// kinds, the sheet dimension, the row header and the handle of a found cell.
#pragma once

#include <cstdint>

namespace lorvane {

// Rows and columns are 0-based; a sheet has columns 0..kXLSMaxCol and rows 0..kXLSMaxRow.
inline constexpr int kXLSMaxCol = 16383;
inline constexpr int kXLSMaxRow = 1048575;

// The kind of a stored cell, as the store reports it.
enum TXLSCellType : std::uint8_t {
  xctNone = 0,  // never stored
  xctBlank = 1,
  xctBoolean = 2,
  xctError = 3,
  xctString = 4,  // index into the shared string table
  xctFloat = 5,
  xctFloatFormula = 6,
  xctStringFormula = 7,  // cached text held in the cell itself
  xctBooleanFormula = 8,
  xctErrorFormula = 9,
};

// Cell error codes; their texts are XLSCellErrorNames in messages.h.
enum TXLSCellError : std::uint8_t {
  errUnknown = 0,
  errNull = 1,
  errDiv0 = 2,
  errValue = 3,
  errRef = 4,
  errName = 5,
  errNum = 6,
  errNA = 7,
  errGettingData = 8,
};
inline constexpr int kXLSCellErrorCount = 9;

// Kept with a formula cell; the scan does not use it.
enum TXLSCellFormulaType : std::uint8_t {
  xcftNormal = 0,
  xcftArray = 1,
  xcftDataTable = 2,
  xcftArrayChild = 3,
  xcftArrayChild97 = 4,
  xcftDataTableChild = 5,
};

// The sheet dimension: first and last row, first and last column. All -1 for a
// store without cells (the "empty dimension").
struct TXLSCellArea {
  int Row1 = -1;
  int Row2 = -1;
  int Col1 = -1;
  int Col2 = -1;
  friend bool operator==(const TXLSCellArea&, const TXLSCellArea&) = default;
};

// Row header kept in every row vector (6 bytes in the store).
struct TXLSRowHeader {
  std::uint8_t Options = 0;  // bit 1 hidden, 2 custom height, 4 collapsed, 8 thick top, ...
  std::uint16_t Style = 0;   // format index of the row, 0 for none
  std::uint8_t OutlineLevel = 0;
  std::uint16_t Height = 300;  // twentieths of a point; 0xFFFF when unknown
  friend bool operator==(const TXLSRowHeader&, const TXLSRowHeader&) = default;
};

// A found cell: its storage code and where its bytes begin (the style index
// first when bit 0x40 of XLate is set). Valid until the store is next changed.
struct TXLSCellItem {
  std::uint8_t XLate = 0;
  const std::uint8_t* Data = nullptr;
};

}  // namespace lorvane
