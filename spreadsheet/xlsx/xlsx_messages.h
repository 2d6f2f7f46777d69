// Messages of the workbook package reader and the loading door, side by side (used
// verbatim: users and scripts match on them).
#pragma once

namespace lorvane::xlsx_messages {

inline constexpr const char* kDateCellsNotSupported = "Date cells not supported";
inline constexpr const char* kUnsupportedFormulaCellType = "Unsupported type of formula cell: ";
inline constexpr const char* kListIndexOutOfBounds = "List index out of bounds (%d)";
inline constexpr const char* kXlsxFileReadError = "XLSX File read error.";
// The workbook view of the package.
inline constexpr const char* kNoWorkbook = "Can not find workbook in OPC";
inline constexpr const char* kMoreThanOneWorkbook = "More than one workbook in OPC";
inline constexpr const char* kWorksheetNotFound = "Can not find worksheet in OPC";
// Our own guard: once array and data-table areas overlap (no spreadsheet program
// writes them), the open areas are checked one by one for every plain cell, so a
// sheet may not keep more than this many of them at once.
inline constexpr const char* kTooManyArrayAreas =
    "More than %d array formula areas, some of them overlapping, in one worksheet";
// Our own guard: the cells and shared strings of a workbook would take more memory
// than any real workbook of its package size needs. The argument is the limit in MB.
inline constexpr const char* kWorkbookTooLarge =
    "Workbook too large: its cells and strings would take more than %d MB of memory";

}  // namespace lorvane::xlsx_messages
