// The spreadsheet matcher for ".xls" and ".xlsx" files.
#pragma once

#include <string>

namespace lorvane {

// Content matcher: true when a cell of any sheet holds one of the ","-separated texts.
bool findinexcel(const std::string& path, const std::u16string& texts);

}  // namespace lorvane
