// The stories of a Word 97 and later document beyond its main text: footnotes, headers
// and footers, comments, endnotes and the text boxes of the main text and of the
// headers. They follow the main text in character positions in that order; the file
// information block gives each one's length, and a table per story ([MS-DOC]
// PlcffndTxt, PlcfHdd, PlcfandTxt, PlcfendTxt) where each of its pieces starts.
//
// Threading: stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/byte_cursor.h"
#include "platform/story.h"

namespace lorvane::office {

// Appends the characters [from, to) of the document text to the given string, as the
// main text is built (fields, cell marks).
using AppendCharacters =
    std::function<void(std::uint32_t from, std::uint32_t to, std::u16string& into)>;

// Appends the stories after the main text in text, each piece after a paragraph mark
// of its own, and marks where each starts in stories. doc: the WordDocument stream;
// rgLw, cslw: where its 32-bit counts start and how many there are; pairs,
// cbRgFcLcb: the same for its fc/lcb pairs; table: the table stream. A story whose
// table is missing or damaged is one piece; a count out of range ends the stories.
void appendWord8Stories(ByteCursor& doc, std::size_t rgLw, std::size_t cslw, std::size_t pairs,
                        std::size_t cbRgFcLcb, std::span<const std::uint8_t> table,
                        const AppendCharacters& append, std::u16string& text, StoryMarks& stories);

}  // namespace lorvane::office
