// The workbook model both spreadsheet readers fill, and the text scan the
// spreadsheet matcher runs over it.
//
//   TXLSWorkbook
//     FManager (TXLSManager): FSST, the one shared string table,
//                             FWorksheets, the data worksheets, each with its FCells store
//     FItems: one TXLSWorksheet per data worksheet, made by AfterRead, holding
//             the scan cursor
//
// Filling a workbook: set the manager's version, add data worksheets with
// FManager.FWorksheets.Add(), put the shared strings in FManager.FSST before the
// cells that refer to them, store cells through each sheet's FCells, then call
// AfterRead() (sheet objects) and FManager.AfterRead() (string hash).
//
// Scanning: BeginFindText(), then FindText() as often as needed; a true answer
// leaves the cursor on the matching cell, and the next call resumes one
// character after the start of that match.
//
// Threading: one workbook per thread; nothing here is locked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/cell_store.h"
#include "spreadsheet/cell_types.h"
#include "spreadsheet/shared_strings.h"

namespace lorvane {

// Format version of the loaded file.
enum TExcelVersion : std::uint8_t {
  xvNone = 0,
  xvExcelUnknown = 1,
  xvExcel21 = 2,
  xvExcel30 = 3,
  xvExcel40 = 4,
  xvExcel50 = 5,
  xvExcel97 = 6,
  xvExcel2007 = 7,
  xvOffice2007Encrypted = 8,
};

// Sheet visibility.
enum SheetState : std::uint8_t {
  kSheetVisible = 0,
  kSheetHidden = 1,
  kSheetVeryHidden = 2,
};

// The data of one sheet: its name, state and cell store.
class TXLSDataWorksheet {
 public:
  explicit TXLSDataWorksheet(TXLSSharedStrings& sst) : FCells(sst) {}

  std::u16string FName;
  SheetState FState = kSheetVisible;
  bool FIsChartSheet = false;
  std::u16string FRId;  // package relationship id (XLSX); empty otherwise
  TXLSCellStore FCells;

  const TXLSCellArea& Dimension() const { return FCells.Dimension(); }
  void setDimension(const TXLSCellArea& area) { FCells.setDimension(area); }
};

// The ordered data worksheets of a workbook.
class TXLSDataWorksheets {
 public:
  explicit TXLSDataWorksheets(TXLSSharedStrings& sst) : FSST(sst) {}
  // Appends a new, empty data worksheet and returns it.
  TXLSDataWorksheet& Add();
  int Count() const { return static_cast<int>(FItems.size()); }
  TXLSDataWorksheet& operator[](int index) { return *FItems.at(static_cast<std::size_t>(index)); }
  const TXLSDataWorksheet& operator[](int index) const {
    return *FItems.at(static_cast<std::size_t>(index));
  }
  void Clear() { FItems.clear(); }

 private:
  TXLSSharedStrings& FSST;
  std::vector<std::unique_ptr<TXLSDataWorksheet>> FItems;
};

// Owner of the workbook's data.
class TXLSManager {
 public:
  TXLSManager() : FWorksheets(FSST) {}
  TXLSManager(const TXLSManager&) = delete;
  TXLSManager& operator=(const TXLSManager&) = delete;

  // Declared first: the worksheets' stores refer to it.
  TXLSSharedStrings FSST;
  TXLSDataWorksheets FWorksheets;
  std::string Filename;  // UTF-8 path of the file being loaded

  TExcelVersion version() const { return FVersion; }
  // Also tells the shared string table whether the workbook is an Excel 97 one
  // (version below xvExcel2007).
  void setVersion(TExcelVersion version);

  // Marks the data model as being updated (BeforeRead) and ends the mark after a
  // load, rebuilding the shared strings' text hash (AfterRead).
  void BeforeRead() { updating_ = true; }
  void AfterRead();
  bool updating() const { return updating_; }
  // Drops the worksheets and the shared strings.
  void Clear();

 private:
  TExcelVersion FVersion = xvNone;
  bool updating_ = false;
};

class TXLSWorkbook;

// One sheet as the scan sees it.
class TXLSWorksheet {
 public:
  TXLSWorksheet(TXLSWorkbook& owner, TXLSDataWorksheet& dataSheet);

  // CalcDimensions, then the cursor to row 0, column 0, position -1.
  void BeginFindText();
  // The store's CalcDimensions; its result becomes the data sheet's Dimension.
  void CalcDimensions();
  // Continues the scan until a cell's text contains AText (ASCII letters folded
  // when CaseInsensitive). An empty text is found nowhere.
  bool FindText(std::u16string_view AText, bool CaseInsensitive);
  // The text of one cell, empty when there is none.
  std::u16string GetAsString(int ACol, int ARow) const;
  // The text of a stored cell, as GetAsString gives it.
  std::u16string textOf(const TXLSCellItem& cell) const;
  // Every cell the scan looks at, row by row and left to right, with the text it
  // compares (GetAsString's); blank cells are passed over. Calls CalcDimensions.
  void ForEachCellText(const std::function<void(int ACol, int ARow, std::u16string_view AText)>& f);

  const TXLSCellArea& Dimension() const { return FCells.Dimension(); }
  int FirstRow() const { return Dimension().Row1; }
  int LastRow() const { return Dimension().Row2; }
  int FirstCol() const { return Dimension().Col1; }
  int LastCol() const { return Dimension().Col2; }

  TXLSWorkbook& FOwner;
  TXLSDataWorksheet& FDataSheet;
  TXLSCellStore& FCells;
  // Scan cursor: the cell the scan is on, and the 1-based position of the last
  // match in its text (-1 when there is none).
  int FCurrFindPos = -1;
  int FCurrFindCol = 0;
  int FCurrFindRow = 0;
};

class TXLSWorkbook {
 public:
  TXLSWorkbook();
  virtual ~TXLSWorkbook();
  TXLSWorkbook(const TXLSWorkbook&) = delete;
  TXLSWorkbook& operator=(const TXLSWorkbook&) = delete;

  // Starts a scan of the whole workbook: every sheet's BeginFindText, sheet 0.
  void BeginFindText();
  // Continues the scan until a cell contains Text; true when one was found. Once
  // the last sheet is exhausted it answers false until BeginFindText.
  bool FindText(std::u16string_view Text, bool CaseInsensitive);

  int Count() const { return static_cast<int>(FItems.size()); }
  TXLSWorksheet& GetItems(int Index) { return *FItems.at(static_cast<std::size_t>(Index)); }
  TXLSWorksheet& Items(int Index) { return GetItems(Index); }

  // After a load: one TXLSWorksheet per data worksheet of the manager, in its
  // order (replacing any earlier ones). Callers then run FManager.AfterRead().
  virtual void AfterRead();
  // Drops all data and sheets, then adds ASheetCount empty sheets (clamped to 0..255).
  virtual void Clear(int ASheetCount);

  bool ShowFormulas() const { return FShowFormulas; }
  void setShowFormulas(bool value) { FShowFormulas = value; }

  TXLSManager FManager;
  std::vector<std::unique_ptr<TXLSWorksheet>> FItems;
  int FCurrFindSheet = 0;

 private:
  friend class TXLSWorksheet;
  struct ScanState;  // per-search caches shared by the sheets
  ScanState& scanState();

  bool FShowFormulas = false;
  std::unique_ptr<ScanState> scanState_;
};

}  // namespace lorvane
