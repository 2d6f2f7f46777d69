// Opens a file as a word processor would: by what its bytes are, whatever its
// name says (Word binary or WPS Writer in a compound file, a Word package, RTF,
// HTML or plain text).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "office/main_text.h"

namespace lorvane::office {

// Larger files are refused rather than read into memory.
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{1} << 30;

// The main text of the file at path (UTF-8). Throws DocumentError with a reason.
MainText loadDocument(const std::string& path);

// The same for bytes already in memory.
MainText loadDocumentBytes(std::string_view bytes);

// Readers of the container formats, each given the whole file.
std::u16string compoundDocumentText(std::string_view bytes);
std::u16string packageDocumentText(std::string_view bytes);
// A whole Word document in one XML file (Word 2003 XML, or a flat package).
bool looksLikeWordXml(std::string_view bytes);
std::u16string wordXmlText(std::string_view bytes);

}  // namespace lorvane::office
