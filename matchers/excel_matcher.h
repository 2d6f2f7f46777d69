// The spreadsheet matcher for ".xls" and ".xlsx" files.
#pragma once

#include <string>

#include "matchers/run_request.h"

namespace lorvane {

// Content matcher: true when a cell of any sheet holds one of the ","-separated texts.
bool findinexcel(const std::string& path, const RunRequest& request);
// The same outside a run (tests, tools): the match-case flag as the front end set it.
bool findinexcel(const std::string& path, const std::u16string& texts);

}  // namespace lorvane
