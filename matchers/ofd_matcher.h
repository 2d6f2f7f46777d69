// The OFD matcher for ".ofd" files (GB/T 33190 fixed-layout documents).
#pragma once

#include <string>

#include "matchers/run_request.h"

namespace lorvane {

// Content matcher: true when one text object of a listed page (or of a template page it
// draws on) holds one of the ","-separated texts; letters compare as the plain-text
// matcher compares them. Every failure becomes one failure-log entry and the answer
// false. Worker thread only.
bool findinofd(const std::string& path, const RunRequest& request);
// The same outside a run (tests, tools): the match-case flag as the front end set it.
bool findinofd(const std::string& path, const std::u16string& texts);

}  // namespace lorvane
