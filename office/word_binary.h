// The Word binary document (Word 97-2003, and Word 6.0/95 as far as the text
// goes): the main text from the WordDocument stream, found through the file
// information block and the piece table.
//
// Threading: stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/story.h"

namespace lorvane::office {

// Gives the bytes of a stream of the compound file by name ("0Table", "1Table"),
// or nothing when the file has no such stream.
using StreamSource = std::function<std::optional<std::string>(std::string_view name)>;

// The first ccpText characters of the document (its main story), with field
// instructions left out and field results kept; "\r" ends a paragraph and "\r\a"
// a table cell. With stories, the other stories of a Word 97 and later document
// follow (footnotes, headers and footers, comments, endnotes, text boxes), each
// marked in stories. Throws DocumentError when the document is encrypted, damaged
// or not a Word binary document.
std::u16string wordBinaryMainText(std::span<const std::uint8_t> wordDocument,
                                  const StreamSource& streams, StoryMarks* stories = nullptr);

// True when the stream opens with a Word binary file information block.
bool looksLikeWordBinary(std::span<const std::uint8_t> wordDocument);

}  // namespace lorvane::office
