// Glyph-box fonts kept on disk, so that a font's box version (glyph_box_font.h) is
// made once per computer rather than once per process.
//
// Making the box version of a CJK collection loads each of its 65,535 glyphs twice
// (about a second); every reader helper process, and every run of the command line,
// would otherwise pay that again. A box font made by one process is written to the
// user's cache folder ($XDG_CACHE_HOME/lorvane/fonts, else ~/.cache/lorvane/fonts)
// and read by the next, which then uses it from its first document on.
//
// An entry is found by the original font's bytes (its size and two 64-bit hashes of
// it) and is only used with the PDFium library file it was checked against (its
// size, modification time and inode: the box font is checked through that library's
// FreeType); its own bytes carry two hashes as well, so a damaged or cut entry is
// never used. The folder must belong to the user and not be writable by others;
// otherwise, or when anything fails, nothing is kept and the font is made as before.
//
// Threading: the functions may be called from any thread; callers serialise their
// use of one key (the system font cache holds its lock).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lorvane {

// What identifies an original font file's bytes.
struct GlyphBoxFontKey {
  std::uint64_t size = 0;
  std::uint64_t hashA = 0;
  std::uint64_t hashB = 0;
  bool operator==(const GlyphBoxFontKey&) const = default;
};

GlyphBoxFontKey glyphBoxFontKey(std::span<const std::uint8_t> original);

// The box font kept for key, checked whole; nullopt when there is none, or it is for
// another library, damaged, or larger than maxBytes.
std::optional<std::vector<std::uint8_t>> loadGlyphBoxFont(const GlyphBoxFontKey& key,
                                                          std::uint64_t maxBytes);

// Keeps boxed as the box font of key (written to a new file, then renamed over the
// old one, so that a reader never sees half of it). False when it could not be kept.
bool storeGlyphBoxFont(const GlyphBoxFontKey& key, std::span<const std::uint8_t> boxed);

// The folder used: empty when there is none (no home folder). Until set, it is
// found from the environment on first use; tests point it elsewhere (an empty path:
// nothing is kept).
std::string glyphBoxFontCacheFolder();
void setGlyphBoxFontCacheFolder(const std::string& folder);

// At most this many box fonts are kept: storing another removes the oldest.
inline constexpr std::size_t kMaxKeptGlyphBoxFonts = 8;

}  // namespace lorvane
