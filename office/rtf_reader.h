// Rich Text Format: the text of the main story (headers, footers, footnotes,
// comments, field instructions, pictures and other hidden destinations left out;
// field results kept).
#pragma once

#include <string>
#include <string_view>

#include "platform/story.h"

namespace lorvane::office {

// True when the bytes open like an RTF document.
bool looksLikeRtf(std::string_view bytes);

// The main text, paragraphs ended by "\r". With stories, the headers, footers,
// footnotes, endnotes, comments and text boxes follow it, each marked in stories.
// Tolerates unbalanced groups; throws DocumentError when groups nest beyond any real
// document.
std::u16string rtfMainText(std::string_view bytes, StoryMarks* stories = nullptr);

// The Windows code page of a font character set number (0 = the document's ANSI
// code page, given as ansiCodePage).
int codePageOfCharset(int charset, int ansiCodePage);

}  // namespace lorvane::office
