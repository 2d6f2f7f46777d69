// Opens a file as a word processor would: by what its bytes are, whatever its
// name says (Word binary or WPS Writer in a compound file, a Word package, RTF,
// HTML or plain text).
#pragma once

#include <atomic>
#include <span>
#include <string>
#include <string_view>

#include "office/main_text.h"

namespace lorvane::office {

// Files read whole (RTF, HTML, XML and plain text under a document name) are refused
// beyond this size rather than read into memory. Their text stops at
// kMaxMainTextChars anyway; what a real one holds beyond that is pictures (in RTF as
// hex digits), and 256 MB keeps such a file with its text and the upper-cased copy
// of it within a gigabyte. Compound files and packages are read where they lie.
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{256} << 20;

// The main text of the file at path (UTF-8). With otherStories, the text outside the
// main story follows it, each piece marked (MainText::stories). Throws DocumentError
// with a reason.
MainText loadDocument(const std::string& path, bool otherStories = false);

// The same for bytes already in memory.
MainText loadDocumentBytes(std::string_view bytes, bool otherStories = false);

// Readers of the container formats, given the whole file, or its path (then only the
// streams or parts needed are read). With stories, the other stories follow the main
// text and are marked there.
std::u16string compoundDocumentText(std::string_view bytes, StoryMarks* stories = nullptr);
std::u16string compoundDocumentTextOfFile(const std::string& path, StoryMarks* stories = nullptr);
std::u16string packageDocumentText(std::string_view bytes, StoryMarks* stories = nullptr);
std::u16string packageDocumentTextOfFile(const std::string& path, StoryMarks* stories = nullptr);
// A whole Word document in one XML file (Word 2003 XML, or a flat package).
bool looksLikeWordXml(std::string_view bytes);
std::u16string wordXmlText(std::string_view bytes);

}  // namespace lorvane::office
