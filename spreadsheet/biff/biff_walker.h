// The BIFF record walker: cuts the workbook stream into records, steers through the
// globals substream and each worksheet substream, and hands every record to its
// handler. The cell and string handlers live in biff_cells.cpp.
//
// Threading: one walker per load; nothing here is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/reader_error.h"
#include "spreadsheet/biff/biff_reader.h"
#include "spreadsheet/biff/xls_stream.h"
#include "spreadsheet/workbook.h"

namespace lorvane {

class TBIFFWalker {
 public:
  TBIFFWalker(TXLSStream& stream, TExcelVersion version, TXLSManager& manager,
              const BiffReadOptions& options);

  // Walks all records; returns the version the walk ended with.
  TExcelVersion LoadFromStream();

 private:
  struct BoundSheet {
    std::u16string name;
    SheetState state = kSheetVisible;
  };
  struct CellRange {
    int row1 = 0, row2 = 0, col1 = 0, col2 = 0;
    bool contains(int col, int row) const {
      return row >= row1 && row <= row2 && col >= col1 && col <= col2;
    }
  };
  struct SharedFormula {
    CellRange range;
    std::vector<std::uint8_t> tokens;
  };

  void setVersion(TExcelVersion version);
  void walkRecords();
  void readBiff4Worksheet();
  // Runs one record's handler, turning reader errors into the walk's prefixed error.
  void handleGuarded(bool biff4Only);
  void dispatch(bool biff4Only);
  // The error of the record in progress: its number, id and offset, then message; of
  // the kind given (a damaged record when none is).
  [[noreturn]] void failRecord(const std::string& message,
                               std::optional<FailureKind> kind = std::nullopt) const;

  // Steering (biff_walker.cpp).
  void handleBof();
  void handleBoundSheet();
  void handleEof();
  void handleFilePass();
  void skipSubstream();

  // Cells and strings (biff_cells.cpp).
  bool cellTarget() const { return FCurrDataSheet != nullptr; }
  TXLSCellStore& cells() { return FCurrDataSheet->FCells; }
  void handleSst();
  void handleLabelSst();
  void handleLabel();
  void handleNumber();
  void handleRk();
  void handleMulRk();
  void handleBlank();
  void handleMulBlank();
  void handleBoolErr();
  void handleRow();
  void handleInteger2();
  void handleNumber2();
  void handleLabel2();
  void handleFormula();
  bool cachedResult(TXLSFormulaHelper& helper, bool checkShrFmla, bool zeroTokens);
  std::u16string& readStringRecord();

  TXLSStream& FStream;
  TExcelVersion FVersion;
  std::size_t FMaxBuffsize = 0;
  TXLSManager& FManager;
  const BiffReadOptions& options_;

  TBIFFHeader Header;
  std::span<const std::uint8_t> PBuf;  // body of the current record
  int recordCount_ = 0;
  bool ended_ = false;

  int FCurrSheet = -1;
  std::vector<BoundSheet> FBoundsheets;
  int FBoundsheetIndex = -1;
  TXLSDataWorksheet* FCurrDataSheet = nullptr;
  bool inWorksheet_ = false;  // between a worksheet's BOF and its EOF
  std::uint32_t FBIFFVer = 0;
  std::vector<SharedFormula> FSharedFormulas;
  std::optional<CellRange> lastArray_;
  std::u16string FPassword;  // the password that opened an encrypted workbook
  std::u16string FText;      // text of the last STRING record
};

}  // namespace lorvane
