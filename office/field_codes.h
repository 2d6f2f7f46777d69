// The text a field shows when its document holds no result for it. Word writes an
// equation field (EQ) without a result: it draws the field from its instruction
// alone. Phonetic guides over East Asian words are such fields,
// EQ \* jc2 \* "Font:MS Mincho" \* hps10 \o\ad(\s\up 9(とうきょう),東京), and so are
// combined characters and bracketed or boxed text: the characters their arguments hold
// are what the reader sees, and belong to the paragraph.
//
// Threading: stateless; safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lorvane::office {

// The most characters of one field instruction that are kept to be read; a real EQ
// instruction is a few dozen. Characters past the bound are dropped.
inline constexpr std::size_t kMaxFieldInstructionChars = 16384;

// True when the instruction is an EQ field's (its first word, in any letter case).
bool isEqField(std::u16string_view instruction);

// The visible characters of an EQ instruction, in the order it gives them (a guide
// before the text it stands over, as the documents store both): the arguments of its
// switches without the switches, their numbers and options, the brackets and the
// commas between arguments. A backslash before any other character stands for that
// character. Empty for an instruction that is not an EQ field's.
std::u16string eqFieldText(std::u16string_view instruction);

}  // namespace lorvane::office
