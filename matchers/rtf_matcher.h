// The RTF matcher for ".rtf" files: the RTF reader of the word-processor document server,
// searched paragraph by paragraph (a table cell is a paragraph of its own).
#pragma once

#include <string>

namespace lorvane {

// Content matcher: true when one paragraph of the main story holds one of the
// ","-separated texts; letters compare as the plain-text matcher compares them. Every
// failure becomes one failure-log entry and the answer false. Worker thread only.
bool findinrtf(const std::string& path, const std::u16string& texts);

}  // namespace lorvane
