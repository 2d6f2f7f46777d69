// TXLSReadXLSX turns the parts of an ".xlsx" package into the workbook model: the
// style sheet (as far as cell format indexes go), the shared strings, the sheet list
// and every worksheet's cells, streamed into the sheet's cell store while the part is
// inflated and tokenised. No element tree and no list of cells is built. Each part
// has its reader (styles_reader.h, shared_strings_reader.h, workbook_reader.h,
// worksheet_reader.h); this class runs them in order.
//
// Threading: one reader per load, on the loading thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "spreadsheet/workbook.h"
#include "spreadsheet/xlsx/opc_xlsx.h"
#include "spreadsheet/xlsx/part_reading.h"
#include "spreadsheet/xlsx/workbook_reader.h"

namespace lorvane {

class TXLSReadXLSX {
 public:
  // The cell stores and the shared strings read from a package may take kMemoryRatio
  // times the package's size, and kMinMemoryLimit at least: real workbooks hold a few
  // bytes of them per byte of package, a crafted one holds a thousand (millions of
  // tiny strings, inflated from next to nothing). Beyond the limit the load fails
  // ("Workbook too large: ...").
  static constexpr std::uint64_t kMemoryRatio = 32;
  static constexpr std::uint64_t kMinMemoryLimit = std::uint64_t{256} << 20;

  explicit TXLSReadXLSX(TXLSManager& manager) : FManager(manager) {}

  // Another limit for the next load than the one the package's size gives (0: that one).
  void setMemoryLimit(std::uint64_t bytes) { memoryLimitSet_ = bytes; }

  // Reads the whole workbook from the package. The caller has cleared the workbook
  // and runs the post-load steps. Throws EXLSReadError, PackageError or XmlError;
  // the package is closed on every path.
  void loadFromSource(std::shared_ptr<const RandomAccessSource> source);

  std::int64_t cellsRead() const { return cellCount_; }
  std::int64_t rowsRead() const { return rowCount_; }

 private:
  void readStyles();
  void readSharedStrings();
  void readWorkbook(std::vector<xlsx::SheetEntry>& entries);
  void readWorksheet(TXLSDataWorksheet& sheet, const xlsx::SheetEntry& entry);
  void readChartSheet(TXLSDataWorksheet& sheet, const xlsx::SheetEntry& entry);

  TXLSManager& FManager;
  TOPC_XLSX package_;
  std::uint64_t memoryLimitSet_ = 0;
  xlsx::MemoryBudget budget_;
  // Number of cell formats (cellXfs) of the style sheet; -1 without a styles part.
  int cellFormatCount_ = -1;
  std::int64_t cellCount_ = 0;
  std::int64_t rowCount_ = 0;
};

}  // namespace lorvane
