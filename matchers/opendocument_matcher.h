// The OpenDocument matchers: text documents and presentations (".odt", ".odp", ".ott",
// ".otp", ".fodt", ".fodp") searched paragraph by paragraph, and spreadsheets (".ods",
// ".ots", ".fods") searched as workbooks.
#pragma once

#include <optional>
#include <string>

#include "matchers/run_request.h"

namespace lorvane {

class TXLSWorkbook;

// Content matcher: true when one paragraph or heading holds one of the ","-separated
// texts; letters compare as the plain-text matcher compares them. Every failure becomes
// one failure-log entry and the answer false. Worker thread only.
bool findinopendocument(const std::string& path, const RunRequest& request);
// The same outside a run (tests, tools): the match-case flag as the front end set it.
bool findinopendocument(const std::string& path, const std::u16string& texts);

// Content matcher: loads the spreadsheet into the workbook model and scans it as the
// spreadsheet matcher does (a text is found inside one cell; without match case only
// ASCII letters are folded); failures are the spreadsheet matcher's entries. A file
// that holds an Excel or WPS workbook under such a name goes to the spreadsheet matcher.
bool findinods(const std::string& path, const RunRequest& request);
// The same outside a run (tests, tools): the match-case flag as the front end set it.
bool findinods(const std::string& path, const std::u16string& texts);

// The cells of the OpenDocument spreadsheet at path put into book, one data worksheet
// per sheet, as findinods reads them. False, with book untouched, when the file is no
// OpenDocument package (an Excel or WPS workbook under such a name); throws on a
// damaged one. Cells past a worksheet's last row or column are not kept; cutSheet,
// when given, receives the name of the first sheet that lost cells so (none: all kept).
bool loadOdsWorkbook(const std::string& path, TXLSWorkbook& book,
                     std::optional<std::u16string>* cutSheet = nullptr);

}  // namespace lorvane
