#include "pdf/system_font_cache.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pdf/glyph_box_font.h"
#include "pdf/glyph_box_font_cache.h"

namespace lorvane {
namespace {

// Bytes in an anonymous mapping that is made read-only once filled. It is always
// filled whole at once: its pages are made present in one go (a 26 MB collection
// would otherwise take thousands of page faults while it is read in).
class Block {
 public:
  explicit Block(std::size_t size) : size_(size) {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    data_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
  }
  ~Block() {
    if (data_) ::munmap(data_, size_);
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  bool valid() const { return data_ != nullptr; }
  unsigned char* data() { return data_; }
  const unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }
  void seal() { ::mprotect(data_, size_, PROT_READ); }

 private:
  unsigned char* data_;
  std::size_t size_;
};

struct CachingSource {
  PdfiumSystemFontInfo info{};
  PdfiumSystemFontInfo* platform = nullptr;
  void (*freePlatform)(PdfiumSystemFontInfo*) = nullptr;

  std::mutex mutex;
  std::map<std::pair<void*, unsigned>, std::shared_ptr<const Block>> tables;
  std::map<void*, std::string> faceOfHandle;
  std::vector<std::shared_ptr<const Block>> blocks;  // each distinct copy once
  // Whole font files that may stand in for a glyph-box font, by their kept copy.
  struct WholeFont {
    std::size_t fullReads = 0;
    bool lookedUp = false;  // in the box fonts kept on disk
    bool tried = false;     // to make its box font
    GlyphBoxFontKey key;
    std::shared_ptr<const Block> boxed;
  };
  std::map<const Block*, WholeFont> wholeFonts;
  SystemFontCacheStats stats;
};

// One per process, as PDFium has one font source.
CachingSource gSource;

CachingSource& self(PdfiumSystemFontInfo*) {
  return gSource;
}

std::string faceName(PdfiumSystemFontInfo* platform, void* font) {
  if (!platform->GetFaceName) return {};
  unsigned long need = platform->GetFaceName(platform, font, nullptr, 0);
  if (need == 0 || need > 4096) return {};
  std::string name(need, '\0');
  platform->GetFaceName(platform, font, name.data(), need);
  return name;
}

// A handle the platform source gives out may in principle be reused for another
// face after DeleteFont: what is kept for a handle is dropped when its face changes.
void noteHandle(CachingSource& s, void* font) {
  if (!font) return;
  std::string name = faceName(s.platform, font);
  std::lock_guard lock(s.mutex);
  auto [it, added] = s.faceOfHandle.try_emplace(font, name);
  if (added || it->second == name) return;
  it->second = name;
  for (auto t = s.tables.begin(); t != s.tables.end();) {
    if (t->first.first == font)
      t = s.tables.erase(t);
    else
      ++t;
  }
}

void release(PdfiumSystemFontInfo* info) {
  CachingSource& s = self(info);
  if (s.platform && s.platform->Release) s.platform->Release(s.platform);
  if (s.freePlatform) s.freePlatform(s.platform);
  s.platform = nullptr;
}

void enumFonts(PdfiumSystemFontInfo* info, void* mapper) {
  CachingSource& s = self(info);
  if (s.platform->EnumFonts) s.platform->EnumFonts(s.platform, mapper);
}

void* mapFont(PdfiumSystemFontInfo* info, int weight, int italic, int charset, int pitchFamily,
              const char* face, int* exact) {
  CachingSource& s = self(info);
  void* font = s.platform->MapFont(s.platform, weight, italic, charset, pitchFamily, face, exact);
  noteHandle(s, font);
  return font;
}

void* getFont(PdfiumSystemFontInfo* info, const char* face) {
  CachingSource& s = self(info);
  void* font = s.platform->GetFont ? s.platform->GetFont(s.platform, face) : nullptr;
  noteHandle(s, font);
  return font;
}

// The kept copy of a table, reading it through the platform source the first time;
// nullptr when it cannot or should not be kept.
std::shared_ptr<const Block> keptTable(CachingSource& s, void* font, unsigned table) {
  std::lock_guard lock(s.mutex);
  auto key = std::make_pair(font, table);
  if (auto it = s.tables.find(key); it != s.tables.end()) return it->second;
  unsigned long size = s.platform->GetFontData(s.platform, font, table, nullptr, 0);
  if (size == 0 || size > kMaxSystemFontCacheBytes - s.stats.bytesHeld) return nullptr;
  auto block = std::make_shared<Block>(size);
  if (!block->valid()) return nullptr;
  if (s.platform->GetFontData(s.platform, font, table, block->data(), size) != size) return nullptr;
  ++s.stats.tablesRead;
  block->seal();
  // The faces of one collection each ask for the whole file: one copy serves them all.
  for (const auto& kept : s.blocks) {
    if (kept->size() == size && std::memcmp(kept->data(), block->data(), size) == 0) {
      s.tables.emplace(key, kept);
      return kept;
    }
  }
  s.stats.bytesHeld += size;
  s.blocks.push_back(block);
  s.tables.emplace(key, block);
  return block;
}

constexpr unsigned kCollectionTable = 0x74746366;  // 'ttcf': the whole collection file

bool startsWith(const Block& block, const char (&tag)[5]) {
  return block.size() >= 4 && std::memcmp(block.data(), tag, 4) == 0;
}

// A sealed block holding bytes, counted as held; nullptr when it cannot be kept.
std::shared_ptr<const Block> heldCopy(CachingSource& s, const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() > kMaxSystemFontCacheBytes - s.stats.bytesHeld) return nullptr;
  auto block = std::make_shared<Block>(bytes.size());
  if (!block->valid()) return nullptr;
  std::memcpy(block->data(), bytes.data(), bytes.size());
  block->seal();
  s.stats.bytesHeld += block->size();
  return block;
}

// The copy to hand out for a kept table: for a whole CFF font file, its glyph-box
// version (glyph_box_font.h) as soon as there is one. It is looked for on disk when
// PDFium first asks for the file's size (glyph_box_font_cache.h), else made the
// first time PDFium asks for it again, which is where it starts reading the file
// anew (made for a second document, it pays), and then kept on disk for the
// processes to come. A box font takes over only at such a size request: every later
// request of that reading sees the same bytes.
std::shared_ptr<const Block> servedCopy(CachingSource& s, const std::shared_ptr<const Block>& kept,
                                        unsigned table, unsigned char* buffer,
                                        unsigned long bufferSize) {
  bool whole = (table == kCollectionTable && startsWith(*kept, "ttcf")) ||
               (table == 0 && startsWith(*kept, "OTTO"));
  if (!whole) return kept;
  std::lock_guard lock(s.mutex);
  CachingSource::WholeFont& font = s.wholeFonts[kept.get()];
  const std::span<const std::uint8_t> original(kept->data(), kept->size());
  if (!buffer && !font.lookedUp) {
    font.lookedUp = true;
    font.key = glyphBoxFontKey(original);
    std::optional<std::vector<std::uint8_t>> stored =
        loadGlyphBoxFont(font.key, kMaxSystemFontCacheBytes);
    if (stored) font.boxed = heldCopy(s, *stored);
    if (font.boxed) {
      font.tried = true;
      ++s.stats.boxFontsLoaded;
    }
  }
  if (!buffer && font.fullReads > 0 && !font.tried) {
    font.tried = true;
    auto started = std::chrono::steady_clock::now();
    std::optional<std::vector<std::uint8_t>> boxed = makeGlyphBoxFont(original);
    s.stats.boxMilliseconds += std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - started)
                                   .count();
    if (boxed) font.boxed = heldCopy(s, *boxed);
    if (font.boxed) {
      ++s.stats.boxFontsMade;
      if (storeGlyphBoxFont(font.key, *boxed)) ++s.stats.boxFontsStored;
    }
  }
  const std::shared_ptr<const Block>& served = font.boxed ? font.boxed : kept;
  if (buffer && bufferSize >= served->size()) ++font.fullReads;
  return served;
}

unsigned long getFontData(PdfiumSystemFontInfo* info, void* font, unsigned int table,
                          unsigned char* buffer, unsigned long bufferSize) {
  CachingSource& s = self(info);
  std::shared_ptr<const Block> kept = keptTable(s, font, table);
  if (!kept) return s.platform->GetFontData(s.platform, font, table, buffer, bufferSize);
  kept = servedCopy(s, kept, table, buffer, bufferSize);
  {
    std::lock_guard lock(s.mutex);
    ++s.stats.requestsServed;
  }
  // A buffer too small for the data gets its first bytes. PDFium asks for the first
  // kilobyte of a collection to tell collections apart in its own cache; the platform
  // source leaves that buffer as it was, so its cache never recognised a file again.
  if (buffer && bufferSize > 0)
    std::memcpy(buffer, kept->data(), std::min<std::size_t>(bufferSize, kept->size()));
  return static_cast<unsigned long>(kept->size());
}

unsigned long getFaceName(PdfiumSystemFontInfo* info, void* font, char* buffer,
                          unsigned long bufferSize) {
  CachingSource& s = self(info);
  return s.platform->GetFaceName ? s.platform->GetFaceName(s.platform, font, buffer, bufferSize)
                                 : 0;
}

int getFontCharset(PdfiumSystemFontInfo* info, void* font) {
  CachingSource& s = self(info);
  return s.platform->GetFontCharset ? s.platform->GetFontCharset(s.platform, font) : 0;
}

void deleteFont(PdfiumSystemFontInfo* info, void* font) {
  CachingSource& s = self(info);
  if (s.platform->DeleteFont) s.platform->DeleteFont(s.platform, font);
}

}  // namespace

void installSystemFontCache(const PdfiumApi& api) {
  PdfiumSystemFontInfo* platform = api.FPDF_GetDefaultSystemFontInfo();
  if (!platform) return;
  // Without data there is nothing to keep; without a way to map, PDFium would have
  // to be given one of our own: both are left to the platform source.
  if (!platform->GetFontData || !platform->MapFont) {
    api.FPDF_SetSystemFontInfo(platform);
    return;
  }
  CachingSource& s = gSource;
  s.platform = platform;
  s.freePlatform = api.FPDF_FreeDefaultSystemFontInfo;
  s.info.version = 1;
  s.info.Release = release;
  s.info.EnumFonts = enumFonts;
  s.info.MapFont = mapFont;
  s.info.GetFont = getFont;
  s.info.GetFontData = getFontData;
  s.info.GetFaceName = getFaceName;
  s.info.GetFontCharset = getFontCharset;
  s.info.DeleteFont = deleteFont;
  api.FPDF_SetSystemFontInfo(&s.info);
}

SystemFontCacheStats systemFontCacheStats() {
  std::lock_guard lock(gSource.mutex);
  return gSource.stats;
}

}  // namespace lorvane
