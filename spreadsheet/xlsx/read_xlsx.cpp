#include "spreadsheet/xlsx/read_xlsx.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "spreadsheet/xlsx/shared_strings_reader.h"
#include "spreadsheet/xlsx/styles_reader.h"
#include "spreadsheet/xlsx/worksheet_reader.h"

namespace lorvane {

// The loading sequence: the package, the style sheet (the number of cell formats),
// the shared strings, the sheet list, then each sheet's part in workbook order.
void TXLSReadXLSX::loadFromSource(std::shared_ptr<const RandomAccessSource> source) {
  cellCount_ = 0;
  rowCount_ = 0;
  cellFormatCount_ = -1;
  struct Closer {
    TOPC_XLSX& package;
    ~Closer() { package.Close(); }
  } closer{package_};

  budget_ = xlsx::MemoryBudget{};
  budget_.limit = memoryLimitSet_
                      ? memoryLimitSet_
                      : std::max(kMinMemoryLimit, kMemoryRatio * std::min<std::uint64_t>(
                                                                     source->size(), 1ull << 40));
  package_.OpenRead(std::move(source));
  readStyles();
  readSharedStrings();
  std::vector<xlsx::SheetEntry> entries;
  readWorkbook(entries);

  std::vector<TXLSDataWorksheet*> sheets;
  sheets.reserve(entries.size());
  for (const xlsx::SheetEntry& e : entries) {
    TXLSDataWorksheet& sheet = FManager.FWorksheets.Add();
    sheet.FName = e.name;
    sheet.FState = e.state;
    sheet.FRId = utf8ToUtf16(e.rId);
    sheets.push_back(&sheet);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (package_.SheetIsChartSheet(entries[i].rId)) {
      sheets[i]->FIsChartSheet = true;
      readChartSheet(*sheets[i], entries[i]);
    } else {
      readWorksheet(*sheets[i], entries[i]);
    }
  }
}

void TXLSReadXLSX::readStyles() {
  auto stream = package_.ReadStyles();
  if (!stream) return;
  cellFormatCount_ = xlsx::readCellFormatCount(*stream);
}

void TXLSReadXLSX::readSharedStrings() {
  auto stream = package_.ReadSST();
  if (!stream) return;
  xlsx::readSharedStringsPart(*stream, FManager.FSST, budget_);
}

void TXLSReadXLSX::readWorkbook(std::vector<xlsx::SheetEntry>& entries) {
  auto stream = package_.ReadWorkbook();
  if (!stream) return;
  xlsx::readSheetList(*stream, entries);
}

// A part that several sheets name is read for the first of them; the others stay
// empty (their cells would be the same).
void TXLSReadXLSX::readWorksheet(TXLSDataWorksheet& sheet, const xlsx::SheetEntry& entry) {
  auto stream = package_.OpenAndReadSheet(entry.rId);
  if (!stream) return;
  const xlsx::WorksheetCounts counts =
      xlsx::readWorksheetPart(*stream, sheet.FCells, cellFormatCount_, budget_);
  sheet.FCells.trim();  // the sheet is complete: no spare room left behind
  budget_.finishedSheets += sheet.FCells.memoryUsed();
  cellCount_ += counts.cells;
  rowCount_ += counts.rows;
  package_.CloseSheet();
}

void TXLSReadXLSX::readChartSheet(TXLSDataWorksheet&, const xlsx::SheetEntry& entry) {
  auto stream = package_.OpenAndReadChartSheet(entry.rId);
  if (!stream) return;
  xlsx::readChartSheetPart(*stream);
  package_.CloseSheet();
}

}  // namespace lorvane
