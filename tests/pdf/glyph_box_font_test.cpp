#include "pdf/glyph_box_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pdf/pdfium_library.h"

namespace lorvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// An installed CFF collection (fonts-noto-cjk), or "".
std::string cjkCollection() {
  for (const char* p : {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                        "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"})
    if (std::filesystem::exists(p)) return p;
  return "";
}

// PDFium's FreeType, as the font's readers see it.
struct FreeType {
  FT_Error (*init)(FT_Library*) = nullptr;
  FT_Error (*done)(FT_Library) = nullptr;
  FT_Error (*newFace)(FT_Library, const FT_Byte*, FT_Long, FT_Long, FT_Face*) = nullptr;
  FT_Error (*doneFace)(FT_Face) = nullptr;
  FT_Error (*load)(FT_Face, FT_UInt, FT_Int32) = nullptr;
  FT_UInt (*charIndex)(FT_Face, FT_ULong) = nullptr;

  bool bind() {
    pdfiumApi();
    init = reinterpret_cast<decltype(init)>(pdfiumSymbol("FT_Init_FreeType"));
    done = reinterpret_cast<decltype(done)>(pdfiumSymbol("FT_Done_FreeType"));
    newFace = reinterpret_cast<decltype(newFace)>(pdfiumSymbol("FT_New_Memory_Face"));
    doneFace = reinterpret_cast<decltype(doneFace)>(pdfiumSymbol("FT_Done_Face"));
    load = reinterpret_cast<decltype(load)>(pdfiumSymbol("FT_Load_Glyph"));
    charIndex = reinterpret_cast<decltype(charIndex)>(pdfiumSymbol("FT_Get_Char_Index"));
    return init && done && newFace && doneFace && load && charIndex;
  }
};

// Every face of boxed has the names, metrics and characters of the original's, and the
// glyphs that glyphs() lists for a face load with the same box and metrics.
template <typename GlyphsOfFace>
void expectLoadsAsTheOriginal(const FreeType& ft, const Bytes& original, const Bytes& boxed,
                              GlyphsOfFace glyphs) {
  FT_Library library = nullptr;
  ASSERT_EQ(ft.init(&library), 0);
  FT_Face probe = nullptr;
  ASSERT_EQ(ft.newFace(library, original.data(), static_cast<FT_Long>(original.size()), 0, &probe),
            0);
  const long faces = probe->num_faces;
  ft.doneFace(probe);
  for (long face = 0; face < faces; ++face) {
    FT_Face a = nullptr, b = nullptr;
    ASSERT_EQ(ft.newFace(library, original.data(), static_cast<FT_Long>(original.size()), face, &a),
              0);
    ASSERT_EQ(ft.newFace(library, boxed.data(), static_cast<FT_Long>(boxed.size()), face, &b), 0);
    EXPECT_EQ(std::string(a->family_name), std::string(b->family_name));
    EXPECT_EQ(a->num_glyphs, b->num_glyphs);
    EXPECT_EQ(a->ascender, b->ascender);
    EXPECT_EQ(a->descender, b->descender);
    EXPECT_EQ(a->units_per_EM, b->units_per_EM);
    // The same glyphs for the same characters (合同编号, ASCII, a rare one)...
    for (FT_ULong c : {0x5408ul, 0x540Cul, 0x7F16ul, 0x53F7ul, 0x41ul, 0x3000ul, 0x9F98ul})
      EXPECT_EQ(ft.charIndex(a, c), ft.charIndex(b, c)) << "U+" << std::hex << c;
    // ...and glyphs that load with the same box and metrics.
    for (long g : glyphs(face, a->num_glyphs)) {
      auto gi = static_cast<FT_UInt>(g);
      ASSERT_EQ(ft.load(a, gi, FT_LOAD_NO_SCALE), ft.load(b, gi, FT_LOAD_NO_SCALE)) << g;
      const FT_Glyph_Metrics& ma = a->glyph->metrics;
      const FT_Glyph_Metrics& mb = b->glyph->metrics;
      EXPECT_EQ(ma.width, mb.width) << g;
      EXPECT_EQ(ma.height, mb.height) << g;
      EXPECT_EQ(ma.horiBearingX, mb.horiBearingX) << g;
      EXPECT_EQ(ma.horiBearingY, mb.horiBearingY) << g;
      EXPECT_EQ(ma.horiAdvance, mb.horiAdvance) << g;
      EXPECT_EQ(ma.vertAdvance, mb.vertAdvance) << g;
      EXPECT_EQ(a->glyph->linearHoriAdvance, b->glyph->linearHoriAdvance) << g;
    }
    ft.doneFace(a);
    ft.doneFace(b);
  }
  ft.done(library);
}

std::vector<long> every(long step, long from, long count) {
  std::vector<long> out;
  for (long g = from; g < count; g += step) out.push_back(g);
  return out;
}

TEST(GlyphBoxFont, CollectionLoadsTheSameGlyphBoxesMetricsAndCharacters) {
  std::string path = cjkCollection();
  if (path.empty()) GTEST_SKIP() << "no CJK collection in CFF form installed";
  FreeType ft;
  ASSERT_TRUE(ft.bind()) << "PDFium carries no FreeType entry points";
  Bytes original = readFile(path);
  std::optional<Bytes> boxed = makeGlyphBoxFont(original);
  ASSERT_TRUE(boxed);
  EXPECT_LT(boxed->size(), original.size() / 3);
  // Glyphs spread over the font: densely in the first face.
  expectLoadsAsTheOriginal(ft, original, *boxed, [](long face, long count) {
    return every(face == 0 ? 7 : 997, 0, count);
  });
}

// Glyphs that keep their own programs (as one whose box would not load the same
// does) need the font's subroutines, kept with each font dict's Private DICT: the
// dict's own size must still be the one its font dict gives, or no face opens.
TEST(GlyphBoxFont, GlyphsThatKeepTheirProgramsKeepTheSubroutinesTheyCall) {
  std::string path = cjkCollection();
  if (path.empty()) GTEST_SKIP() << "no CJK collection in CFF form installed";
  FreeType ft;
  ASSERT_TRUE(ft.bind()) << "PDFium carries no FreeType entry points";
  Bytes original = readFile(path);
  auto kept = [](unsigned g) { return g % 211 == 5; };
  std::optional<Bytes> boxed = makeGlyphBoxFont(original, kept);
  ASSERT_TRUE(boxed) << "no box font when some glyphs keep their programs";
  EXPECT_LT(boxed->size(), original.size() + original.size() / 4);
  expectLoadsAsTheOriginal(ft, original, *boxed, [](long face, long count) {
    std::vector<long> glyphs = every(211, 5, count);  // the kept ones
    if (face == 0) {
      std::vector<long> boxes = every(13, 0, count);
      glyphs.insert(glyphs.end(), boxes.begin(), boxes.end());
    }
    return glyphs;
  });
}

TEST(GlyphBoxFont, AnythingElseGetsNone) {
  FreeType ft;
  ASSERT_TRUE(ft.bind());
  std::vector<std::pair<std::string, Bytes>> cases = {
      {"empty", {}},
      {"a CFF font header and nothing else", {'O', 'T', 'T', 'O', 0, 9, 0, 0}},
      {"a collection claiming 1000 faces", {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0x03, 0xE8}},
      {"random bytes", Bytes(4096, 0xA5)},
  };
  if (std::string path = cjkCollection(); !path.empty()) {
    Bytes whole = readFile(path);
    cases.push_back({"the collection cut short", Bytes(whole.begin(), whole.begin() + 200000)});
    Bytes broken = whole;
    // The first face's CFF table: its charstring offsets overwritten.
    for (std::size_t i = 50000; i < 60000; ++i) broken[i] = 0xFF;
    cases.push_back({"the collection with a damaged CFF table", broken});
  }
  for (const char* p : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                        "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"})
    if (std::filesystem::exists(p)) cases.push_back({"TrueType outlines", readFile(p)});
  for (const auto& [what, bytes] : cases) EXPECT_FALSE(makeGlyphBoxFont(bytes)) << what;
}

}  // namespace
}  // namespace lorvane
