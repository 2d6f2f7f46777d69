/*
 * Checks a disk cache that keeps, for an original font, the box font made from it. A key is
 * computed from the original's bytes; storing writes one .box entry into the configured folder,
 * and loading returns the box bytes or nothing. The fixture points the cache at a folder inside a
 * fresh scratch directory before each test and unsets it afterwards, since that setting lives
 * outside the fixture. The damage test goes past these calls and rewrites an entry's bytes on
 * disk, so it depends on the entry's layout: a header, then the box font.
 */
#include "pdf/glyph_box_font_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "pdf/pdfium_library.h"
#include "pdf_fixture.h"

namespace lorvane {
namespace {

using lorvane::testing::ScratchDir;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

Bytes bytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A folder that does not exist gives an empty list: with ec passed, the iterator reports the
// failure there instead of throwing and equals the end.
std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().extension() == ".box") out.push_back(e.path().string());
  return out;
}

class GlyphBoxFontCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pdfiumApi();  // entries name the library they were checked with
    folder_ = scratch_.path() + "/cache/lorvane/fonts";
    setGlyphBoxFontCacheFolder(folder_);
  }
  void TearDown() override { setGlyphBoxFontCacheFolder(""); }

  ScratchDir scratch_;
  std::string folder_;
  const Bytes original_ = bytesOf(std::string(5000, 'o') + "the original font");
  const Bytes boxed_ = bytesOf(std::string(3000, 'b') + "its box version");
};

TEST_F(GlyphBoxFontCacheTest, AStoredBoxFontIsFoundByItsOriginalOnly) {
  const GlyphBoxFontKey key = glyphBoxFontKey(original_);
  EXPECT_FALSE(loadGlyphBoxFont(key, 1 << 20)) << "found before it was stored";
  ASSERT_TRUE(storeGlyphBoxFont(key, boxed_));
  // The folder and the parts of it that were missing are the user's alone.
  for (const std::string& f : {scratch_.path() + "/cache", folder_})
    EXPECT_EQ(fs::status(f).permissions() & fs::perms::all, fs::perms::owner_all) << f;
  EXPECT_EQ(loadGlyphBoxFont(key, 1 << 20), boxed_);
  // boxed_ has 3000 + 15 = 3015 bytes, so a bound of 3014 must refuse it.
  EXPECT_FALSE(loadGlyphBoxFont(key, boxed_.size() - 1)) << "larger than the bound";

  Bytes other = original_;
  // One flipped bit at the same length, and below one zero byte more at the end: either must lead
  // to another key.
  other[123] ^= 1;
  EXPECT_FALSE(glyphBoxFontKey(other) == key);
  EXPECT_FALSE(loadGlyphBoxFont(glyphBoxFontKey(other), 1 << 20));
  Bytes longer = original_;
  longer.push_back(0);
  EXPECT_FALSE(loadGlyphBoxFont(glyphBoxFontKey(longer), 1 << 20));
}

TEST_F(GlyphBoxFontCacheTest, ADamagedEntryIsNeverUsed) {
  const GlyphBoxFontKey key = glyphBoxFontKey(original_);
  struct Damage {
    const char* what;
    std::function<void(Bytes&)> apply;
  };
  // The tag takes 8 bytes and field n, counted from 0, starts at 8 + 8 * n: field 2 at byte 24,
  // field 5 at 48, field 9 at 80. The header ends at 8 + 10 * 8 = 88; the offsets below must
  // follow any change of this layout.
  const std::size_t header = 88;  // tag and ten 64-bit fields
  const Damage damages[] = {
      {"a byte of the box font changed", [&](Bytes& b) { b[header + 100] ^= 0x20; }},
      {"the last byte cut off", [](Bytes& b) { b.pop_back(); }},
      {"a byte added", [](Bytes& b) { b.push_back(0); }},
      {"cut inside the header", [](Bytes& b) { b.resize(40); }},
      {"another tag", [](Bytes& b) { b[0] = 'X'; }},
      {"another format", [](Bytes& b) { b[8] ^= 2; }},
      {"another original", [](Bytes& b) { b[8 + 8 * 2] ^= 1; }},
      {"checked with another library file", [](Bytes& b) { b[8 + 8 * 5] ^= 1; }},
      {"its box hash changed", [](Bytes& b) { b[8 + 8 * 9] ^= 1; }},
  };
  for (const Damage& d : damages) {
    // Storing under the same key replaces the entry damaged in the round before, so each damage is
    // tried alone on an intact file and the folder still holds just one.
    ASSERT_TRUE(storeGlyphBoxFont(key, boxed_));
    std::vector<std::string> kept = entries(folder_);
    ASSERT_EQ(kept.size(), 1u);
    Bytes file = readFile(kept[0]);
    ASSERT_EQ(file.size(), header + boxed_.size());
    d.apply(file);
    writeFile(kept[0], file);
    EXPECT_FALSE(loadGlyphBoxFont(key, 1 << 20)) << d.what;
  }
  ASSERT_TRUE(storeGlyphBoxFont(key, boxed_));
  EXPECT_EQ(loadGlyphBoxFont(key, 1 << 20), boxed_) << "stored again, it is found again";
}

TEST_F(GlyphBoxFontCacheTest, NothingIsKeptWhereOthersMayWriteOrNoFolderIsKnown) {
  const GlyphBoxFontKey key = glyphBoxFontKey(original_);
  ASSERT_TRUE(storeGlyphBoxFont(key, boxed_));
  ::chmod(folder_.c_str(), 0777);
  EXPECT_FALSE(loadGlyphBoxFont(key, 1 << 20)) << "read from a folder anyone may write to";
  EXPECT_FALSE(storeGlyphBoxFont(key, boxed_));
  ::chmod(folder_.c_str(), 0700);
  // The refusals left the entry in place: once the folder is private again, it is served without a
  // new store.
  EXPECT_TRUE(loadGlyphBoxFont(key, 1 << 20));

  for (const std::string& folder : {std::string(), std::string("relative/fonts")}) {
    setGlyphBoxFontCacheFolder(folder);
    EXPECT_FALSE(storeGlyphBoxFont(key, boxed_)) << "'" << folder << "'";
    EXPECT_FALSE(loadGlyphBoxFont(key, 1 << 20)) << "'" << folder << "'";
  }
}

TEST_F(GlyphBoxFontCacheTest, TheNewestEntriesAreKept) {
  std::vector<GlyphBoxFontKey> keys;
  // The keys differ through the first byte of the original alone: 'A', 'B' and so on. Three more
  // than the limit are stored, so three must go, the first one among them.
  for (std::size_t i = 0; i < kMaxKeptGlyphBoxFonts + 3; ++i) {
    Bytes original = original_;
    original[0] = static_cast<std::uint8_t>('A' + i);
    keys.push_back(glyphBoxFontKey(original));
    ASSERT_TRUE(storeGlyphBoxFont(keys.back(), boxed_));
  }
  EXPECT_EQ(entries(folder_).size(), kMaxKeptGlyphBoxFonts);
  EXPECT_FALSE(loadGlyphBoxFont(keys.front(), 1 << 20)) << "the oldest is still kept";
  EXPECT_EQ(loadGlyphBoxFont(keys.back(), 1 << 20), boxed_) << "the newest is gone";
}

}  // namespace
}  // namespace lorvane
