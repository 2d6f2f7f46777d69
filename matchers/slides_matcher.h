// The presentation matcher for ".pptx", ".ppsx", ".potx", ".ppt", ".pps" and ".dps"
// files: PowerPoint 2007+ packages and PowerPoint 97-2003 / WPS Presentation files, told
// apart by their first bytes.
#pragma once

#include <string>

#include "matchers/run_request.h"

namespace lorvane {

// Content matcher: true when one paragraph of a slide (text frames, tables, notes)
// holds one of the ","-separated texts; letters compare as the plain-text matcher
// compares them. Every failure becomes one failure-log entry and the answer false.
// Worker thread only; reads the match-case flag once.
bool findinslides(const std::string& path, const RunRequest& request);
// The same outside a run (tests, tools): the match-case flag as the front end set it.
bool findinslides(const std::string& path, const std::u16string& texts);

}  // namespace lorvane
