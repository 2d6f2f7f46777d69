// Glyph-box fonts: a font PDFium reads as it reads the original, only faster.
//
// To lay out text, PDFium loads every character's glyph from the font that stands in
// for a non-embedded one, only to learn the glyph's box; for a CJK font in CFF form
// that means interpreting the glyph's drawing program, for every character of every
// document (two thirds of the time of a search of Chinese PDFs). A glyph-box font is
// the same font with every glyph program replaced by one that draws the glyph's box:
// all other tables (character maps, metrics, names) are the original's bytes, and
// every glyph is checked to load with the same box, metrics and advances through
// PDFium's own FreeType (a glyph that would not keeps its original program). Text
// extraction, which never draws, therefore reads the same text in the same places.
//
// Only fonts whose outlines are CFF (OpenType "OTTO", alone or in a collection) are
// rewritten; for anything else, or anything unexpected, there is no box font.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace lorvane {

// The glyph-box version of a whole font file or collection, or nullopt. Needs
// PDFium loaded (its FreeType does the loading and the checking).
std::optional<std::vector<std::uint8_t>> makeGlyphBoxFont(std::span<const std::uint8_t> font);

// The same, with the glyphs for which keepOriginal answers true left with their own
// programs (as a glyph whose box would not load the same is); the font then keeps
// its subroutines. Lets a test reach that path with any font.
std::optional<std::vector<std::uint8_t>> makeGlyphBoxFont(
    std::span<const std::uint8_t> font, const std::function<bool(unsigned)>& keepOriginal);

}  // namespace lorvane
