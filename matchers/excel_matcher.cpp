#include "matchers/excel_matcher.h"

#include <exception>

#include "matchers/failure_log.h"
#include "matchers/failure_messages.h"
#include "matchers/shared_flags.h"
#include "platform/delimited_list.h"
#include "spreadsheet/xls_document.h"

namespace lorvane {

// Loads the whole workbook, then scans it once per text from the first cell on.
bool findinexcel(const std::string& path, const std::u16string& texts) {
  return findinexcel(path, RunRequest::forTexts(texts, matchCaseFlag.load()));
}

bool findinexcel(const std::string& path, const RunRequest& request) {
  try {
    TXLSDocument document;
    document.LoadFromFile(path);
    for (const std::u16string& text : request.textList) {
      document.BeginFindText();
      if (document.FindText(text, !request.matchCase)) return true;
    }
    return false;
  } catch (const std::exception& e) {
    failureLog().add(failure_messages::kExcel, e, path);
    return false;
  }
}

}  // namespace lorvane
