// Texts of the workbook model, side by side: the error messages it raises (used
// verbatim, misspellings included, because users and scripts match on them) and
// the texts it shows for cell values.
#pragma once

#include <array>
#include <string_view>

namespace lorvane::xls_messages {

inline constexpr const char* kInvalidXLateCode = "Invalid XLate code";
inline constexpr const char* kInvalidXLate = "Invalid XLate";
inline constexpr const char* kRebuildExMemError = "Rebuild ex mem error";
inline constexpr const char* kInvalidFormulaCellType = "Invalid formula cell type";
inline constexpr const char* kInvalidErrorValue = "Invalid error value";
inline constexpr const char* kSSTStringIsNil = "SST String is Nil";
inline constexpr const char* kIndexOutOfRange = "Index out of range";
inline constexpr const char* kSSTUnhandledStringType = "SST: Unhandled string type.";
// Our own guard: one 256-row block may not outgrow a 32-bit offset.
inline constexpr const char* kCellBlockTooLarge = "Cell block too large";

}  // namespace lorvane::xls_messages

namespace lorvane {

// The texts of boolean cells. Process-wide and never changed.
inline constexpr std::u16string_view StrTRUE = u"TRUE";
inline constexpr std::u16string_view StrFALSE = u"FALSE";

// Cell error texts by TXLSCellError code (see cell_types.h).
inline constexpr std::array<std::u16string_view, 9> XLSCellErrorNames = {
    u"_ERROR_ERROR_", u"#NULL!", u"#DIV/0!", u"#VALUE!",      u"#REF!",
    u"#NAME?",        u"#NUM!",  u"#N/A",    u"#GETTING_DATA"};

}  // namespace lorvane
