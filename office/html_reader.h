// HTML and plain text saved under a word-processor name: the text a word
// processor shows when it opens them.
#pragma once

#include <string>
#include <string_view>

namespace lorvane::office {

// True when the first bytes (after a byte-order mark and blanks) open an HTML page.
bool looksLikeHtml(std::string_view bytes);

// The visible text of the body: tags dropped, scripts, styles, the head and
// comments left out, character references decoded, blanks collapsed outside
// <pre>, block elements ended by "\r". The encoding comes from a byte-order mark,
// then a <meta> charset, then UTF-8 when the bytes are valid UTF-8, else the ANSI
// code page.
std::u16string htmlMainText(std::string_view bytes);

// Plain text: decoded by byte-order mark, else UTF-8 when valid, else the ANSI code
// page; line ends become paragraph marks.
std::u16string plainMainText(std::string_view bytes);

// Decodes bytes by a byte-order mark, else UTF-8 when valid, else fallbackCodePage.
std::u16string decodeSniffed(std::string_view bytes, int fallbackCodePage);

}  // namespace lorvane::office
