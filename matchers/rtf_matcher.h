// The RTF matcher for ".rtf" files: the RTF reader of the word-processor document server,
// searched paragraph by paragraph (a table cell is a paragraph of its own).
#pragma once

#include <string>

#include "matchers/run_request.h"
#include "platform/story.h"

namespace lorvane {

// Content matcher: true when one paragraph of the main story holds one of the
// ","-separated texts; letters compare as the plain-text matcher compares them. Every
// failure becomes one failure-log entry and the answer false. Worker thread only.
bool findinrtf(const std::string& path, const RunRequest& request);
// The same outside a run (tests, tools): the match-case flag as the front end set it.
bool findinrtf(const std::string& path, const std::u16string& texts);

// The main text of the RTF file at path, as findinrtf reads it. Throws
// std::runtime_error with the reason.
std::u16string rtfFileText(const std::string& path, StoryMarks* stories = nullptr);

// True for the characters that end one unit of that text (a paragraph, a table cell,
// a page): findinrtf looks for a text inside one unit.
inline bool isRtfUnitEnd(char16_t c) {
  return c == u'\r' || c == u'\a' || c == u'\f';
}

}  // namespace lorvane
