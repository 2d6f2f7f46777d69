/*
 * Holds one formula cell's cached result: a setter stores its value and marks the kind, and
 * CellType alone tells which result field is current, since the others keep older values until
 * Clear.
 */
#include "spreadsheet/formula_helper.h"

#include "spreadsheet/messages.h"
#include "spreadsheet/read_error.h"

namespace lorvane {

void TXLSFormulaHelper::Clear() {
  // Field by field, so that the strings and the token buffer keep their memory
  // for the next formula cell.
  Col = 0;
  Row = 0;
  Style = 0;
  CellType = xctNone;
  FormulaType = xcftNormal;
  HasApply = false;
  IsTABLE = false;
  Options = 0;
  TableOptions = 0;
  StrR1.clear();
  StrR2.clear();
  // Rows and columns count from 0, so -1 means no parent.
  ParentCol = -1;
  ParentRow = -1;
  Ptgs.clear();
  Formula.clear();
  float_ = 0;
  string_.clear();
  boolean_ = false;
  error_ = errUnknown;
}

void TXLSFormulaHelper::AsFloat(double value) {
  float_ = value;
  CellType = xctFloatFormula;
}

void TXLSFormulaHelper::AsString(std::u16string_view value) {
  string_.assign(value);
  CellType = xctStringFormula;
}

void TXLSFormulaHelper::AsBoolean(bool value) {
  boolean_ = value;
  CellType = xctBooleanFormula;
}

void TXLSFormulaHelper::AsError(TXLSCellError value) {
  // Checked before any assignment, so a refused code leaves the earlier result and kind intact.
  if (value == errUnknown || static_cast<int>(value) >= kXLSCellErrorCount) {
    throw EXLSReadError(xls_messages::kInvalidErrorValue);
  }
  error_ = value;
  CellType = xctErrorFormula;
}

void TXLSFormulaHelper::AsErrorStr(std::u16string_view text) {
  // Starts at 1 to pass over errUnknown's text; the index is the code, so "#N/A" matches at 7,
  // errNA.
  for (int i = 1; i < kXLSCellErrorCount; ++i) {
    if (XLSCellErrorNames[static_cast<std::size_t>(i)] == text) {
      AsError(static_cast<TXLSCellError>(i));
      return;
    }
  }
  throw EXLSReadError(xls_messages::kInvalidErrorValue);
}

}  // namespace lorvane
