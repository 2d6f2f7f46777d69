// TXLSReadXLSX turns the parts of an ".xlsx" package into the workbook model: the
// style sheet (as far as cell format indexes go), the shared strings, the sheet list
// and every worksheet's cells, streamed into the sheet's cell store while the part is
// inflated and tokenised. No element tree and no list of cells is built.
//
// Threading: one reader per load, on the loading thread.
#pragma once

#include <cstdint>
#include <memory>

#include "spreadsheet/workbook.h"
#include "spreadsheet/xlsx/byte_stream.h"
#include "spreadsheet/xlsx/opc_container.h"

namespace lorvane {

class TXLSReadXLSX {
 public:
  explicit TXLSReadXLSX(TXLSManager& manager) : FManager(manager) {}

  // Reads the whole workbook from the package. The caller has cleared the workbook
  // and runs the post-load steps. Throws EXLSReadError, EPackageError or EXMLError;
  // the package is closed on every path.
  void LoadFromSource(std::shared_ptr<const RandomAccessSource> source);

  std::int64_t cellsRead() const { return FCellCount; }
  std::int64_t rowsRead() const { return FRowCount; }

  // One sheet element of the workbook part.
  struct SheetEntry;

 private:
  void readStyles();
  void readSharedStrings();
  void readWorkbook(std::vector<SheetEntry>& entries);
  void readWorksheet(TXLSDataWorksheet& sheet, const SheetEntry& entry);
  void readChartSheet(TXLSDataWorksheet& sheet, const SheetEntry& entry);

  TXLSManager& FManager;
  TOPC_XLSX FPackage;
  // Number of cell formats (cellXfs) of the style sheet; -1 without a styles part.
  int FCellFormatCount = -1;
  std::int64_t FCellCount = 0;
  std::int64_t FRowCount = 0;
};

}  // namespace lorvane
