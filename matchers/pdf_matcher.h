// The PDF matcher for ".pdf" files, and the process-wide PDF document object it drives.
#pragma once

#include <string>

#include "matchers/run_request.h"
#include "pdf/pdf_document.h"

namespace lorvane {

// Content matcher: true when a page holds one of the ","-separated texts (blanks
// removed), as a whole word; letters match in case when the match-case flag is set.
// Every failure becomes one failure-log entry and the answer false. Worker only.
bool findinpdf(const std::string& path, const RunRequest& request);
// The same outside a run (tests, tools): the match-case flag as the front end set it.
bool findinpdf(const std::string& path, const std::u16string& texts);

// The one PDF document object of the process. Worker only.
TPdfDocument& pdfDocument();

}  // namespace lorvane
