// Staging area for one formula cell: a reader fills it, then calls the cell
// store's StoreFormula, which reads it. Only the cached result reaches the scan.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/cell_types.h"

namespace lorvane {

class TXLSFormulaHelper {
 public:
  // Back to the state of a new helper (no cell kind, no result, no formula),
  // keeping the memory of its strings. Resets each field by name: a new field
  // must be added there.
  void Clear();

  int Col = 0;
  int Row = 0;
  int Style = 0;  // format index; 0 = none
  // One of the four formula kinds once a result was set; StoreFormula refuses
  // anything else with "Invalid formula cell type".
  TXLSCellType CellType = xctNone;
  TXLSCellFormulaType FormulaType = xcftNormal;
  bool HasApply = false;
  bool IsTABLE = false;
  // Reader-side details of the formula (calculation flags, data-table options and
  // input cells, the master of an array or data-table member). Kept for the
  // readers' own use; the store does not need them.
  std::uint8_t Options = 0;
  std::uint8_t TableOptions = 0;
  std::u16string StrR1;
  std::u16string StrR2;
  int ParentCol = -1;
  int ParentRow = -1;

  // The formula as compiled tokens, or as text when there are no tokens.
  std::vector<std::uint8_t> Ptgs;
  int PtgsSize() const { return static_cast<int>(Ptgs.size()); }
  std::u16string Formula;

  // Cached result. Each setter also sets CellType to the matching formula kind.
  void AsFloat(double value);
  double AsFloat() const { return float_; }
  void AsString(std::u16string_view value);
  const std::u16string& AsString() const { return string_; }
  void AsBoolean(bool value);
  bool AsBoolean() const { return boolean_; }
  // EXLSReadError "Invalid error value" for errUnknown or a code out of range.
  void AsError(TXLSCellError value);
  TXLSCellError AsError() const { return error_; }
  // Sets the error by its exact text ("#N/A", ...); "Invalid error value" when the
  // text names no error or names errUnknown.
  void AsErrorStr(std::u16string_view text);

 private:
  double float_ = 0;
  std::u16string string_;
  bool boolean_ = false;
  TXLSCellError error_ = errUnknown;
};

}  // namespace lorvane
