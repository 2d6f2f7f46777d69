// The search over a page's text for texts that hold characters beyond U+FFFF
// (mathematical letters such as U+1D443, ideographs of CJK Extension B). PDFium's own
// search compares such a character of the text with the two halves of its surrogate
// pair in the page text one by one and never finds it; the page text PDFium extracts
// holds the pair, so those texts are looked for in it here, by the rules PDFium's
// search follows for the other characters.
//
// Threading: stateless; safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lorvane {

// True when text holds a UTF-16 surrogate, so that PDFium's search cannot find it.
bool needsOwnPageSearch(std::u16string_view text);

// True when c counts as a letter or digit of a word for the whole-word rule: letters
// and digits of the scripts that separate their words by spaces (Latin, Greek,
// Cyrillic) and the mathematical letters and digits. Ideographs, kana, punctuation and
// white space do not: a CJK character is a word edge wherever it stands.
bool isWordCharacter(char32_t c);

// The position of the first occurrence of text in page at or after from, or npos.
// Without matchCase both sides compare by their simple upper-case mapping (page and
// text are then given upper-cased already, see upperCaseInPlace); with wholeWord an
// occurrence counts only when no word runs on across its edges: at each edge, the
// character beside it or the one of the occurrence there is no word character.
std::size_t findInPageText(std::u16string_view page, std::u16string_view text, bool wholeWord,
                           std::size_t from);

}  // namespace lorvane
