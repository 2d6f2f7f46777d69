#include "matchers/excel_matcher.h"

#include <exception>
#include <new>
#include <optional>

#include "matchers/content_kind.h"
#include "matchers/failure_log.h"
#include "matchers/failure_messages.h"
#include "matchers/shared_flags.h"
#include "matchers/unit_search.h"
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
    // A package that is no workbook (a document or presentation under a workbook's
    // name) loads as one without sheets: it is searched as what it holds.
    if (document.FManager.FWorksheets.Count() == 0) {
      if (std::optional<bool> found = findAsItsContent(DocumentKind::kWorkbook, path, request))
        return *found;
      failureLog().add(failure_messages::kExcel, failure_messages::kNoWorksheet, path,
                       FailureKind::kUnsupported);
      return false;
    }
    if (request.keep) {
      keepCells(document, *request.keep);
      return false;
    }
    for (const std::u16string& text : request.textList) {
      document.BeginFindText();
      if (document.FindText(text, !request.matchCase)) return true;
    }
    return false;
  } catch (const std::bad_alloc&) {
    failureLog().add(failure_messages::kExcel, failure_messages::kWorkbookOutOfMemory, path,
                     FailureKind::kTooLarge);
    return false;
  } catch (const std::exception& e) {
    if (std::optional<bool> found = findAsItsContent(DocumentKind::kWorkbook, path, request))
      return *found;
    failureLog().add(failure_messages::kExcel, e, path);
    return false;
  }
}

}  // namespace lorvane
