// The font source PDFium uses for fonts a document names but does not embed: the
// platform's own source, with every font table it reads kept in memory for the rest
// of the process.
//
// Left alone, PDFium reads a substitute font file anew for every document that
// needs it: a CJK collection of 20 to 30 MB for each document with a non-embedded
// Chinese font. Here each table (or whole file) is read once through the platform's
// source into a read-only mapping, identical copies are kept once, and every later
// request is answered from memory. From the second document on, a whole CFF font
// file is served in its glyph-box version (glyph_box_font.h), which PDFium lays text
// out with exactly as with the original, at a fraction of the cost; box fonts are
// kept on disk for later processes (glyph_box_font_cache.h), which use them from
// their first document on. The choice of font stays the platform source's, so
// documents read exactly as before.
//
// Threading: the cache locks itself; PDFium calls it on the thread that drives it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pdf/pdfium_library.h"

namespace lorvane {

// Installs the caching source around PDFium's default one; called once, after
// FPDF_InitLibrary and before the first document. Nothing happens when the
// platform has no default source.
void installSystemFontCache(const PdfiumApi& api);

struct SystemFontCacheStats {
  std::size_t tablesRead = 0;        // tables (or whole files) read through the platform source
  std::size_t requestsServed = 0;    // requests for data answered from memory
  std::uint64_t bytesHeld = 0;       // bytes kept, each identical copy counted once
  std::size_t boxFontsMade = 0;      // glyph-box versions of whole font files served instead
  std::int64_t boxMilliseconds = 0;  // spent making (or failing to make) them
  std::size_t boxFontsLoaded = 0;    // glyph-box versions read from disk instead of made
  std::size_t boxFontsStored = 0;    // glyph-box versions made here and kept on disk
};
SystemFontCacheStats systemFontCacheStats();

// At most this many bytes of font data are kept; larger requests go to the
// platform source every time.
inline constexpr std::uint64_t kMaxSystemFontCacheBytes = 512ull << 20;

}  // namespace lorvane
