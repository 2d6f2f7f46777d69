/*
 * Builds a copy of an OpenType font with CFF outlines in which glyph programs are replaced by
 * plain rectangles, while the values a PDF layout reads stay the same. The input is split into
 * sfnt tables and each distinct CFF table into its parts; FreeType then loads every glyph to learn
 * its box, and CFF and container are written again around the new programs. The result is loaded
 * back and compared with the original, and glyphs that differ get their own program again. Parsed
 * structures hold views into the caller's bytes, so those bytes must outlive them. Failed checks
 * surface as UnexpectedFont or an empty result, which tells the caller to stay with the original
 * font.
 */
#include "pdf/glyph_box_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "pdf/pdfium_library.h"

namespace lorvane {
namespace {

// Anything in the font this code does not expect: no box font, the original serves.
class UnexpectedFont : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Packs four characters into the big-endian number that a table tag reads as, so "OTTO" gives
// 0x4F54544F. The array size of 5 makes the compiler insist on exactly four characters plus the
// terminator, which is why "CFF " is written with its trailing space.
constexpr std::uint32_t tagOf(const char (&t)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(t[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(t[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(t[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(t[3]));
}

// Big-endian reads at absolute positions, each checked against the end.
class Bytes {
 public:
  // Holds a view and copies nothing; whatever sub returns points into the same memory.
  explicit Bytes(std::span<const std::uint8_t> data) : data_(data) {}
  std::size_t size() const { return data_.size(); }
  std::uint8_t u8(std::size_t pos) const {
    need(pos, 1);
    return data_[pos];
  }
  std::uint16_t u16(std::size_t pos) const {
    need(pos, 2);
    return static_cast<std::uint16_t>((data_[pos] << 8) | data_[pos + 1]);
  }
  std::uint32_t u32(std::size_t pos) const { return uN(pos, 4); }
  // Reads n bytes, high byte first. The result has 32 bits, so n must be at most 4; CFF offsets
  // use sizes 1 to 4.
  std::uint32_t uN(std::size_t pos, unsigned n) const {
    need(pos, n);
    std::uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i) v = (v << 8) | data_[pos + i];
    return v;
  }
  std::span<const std::uint8_t> sub(std::size_t pos, std::size_t n) const {
    need(pos, n);
    return data_.subspan(pos, n);
  }

 private:
  // The length is compared with what is left after pos instead of testing pos + n, because that
  // sum could wrap around for a huge length. A zero-length read exactly at the end is allowed,
  // which empty tables and empty index items need.
  void need(std::size_t pos, std::size_t n) const {
    if (pos > data_.size() || n > data_.size() - pos) throw UnexpectedFont("truncated");
  }
  std::span<const std::uint8_t> data_;
};

using Buffer = std::vector<std::uint8_t>;

void append(Buffer& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}
void putU16(Buffer& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
void putU32(Buffer& out, std::uint32_t v) {
  putU16(out, v >> 16);
  putU16(out, v & 0xFFFF);
}

// ---- PDFium's FreeType --------------------------------------------------------------

struct FreeType {
  FT_Error (*Init_FreeType)(FT_Library*);
  FT_Error (*Done_FreeType)(FT_Library);
  FT_Error (*New_Memory_Face)(FT_Library, const FT_Byte*, FT_Long, FT_Long, FT_Face*);
  FT_Error (*Done_Face)(FT_Face);
  FT_Error (*Load_Glyph)(FT_Face, FT_UInt, FT_Int32);
};

template <typename Fn>
bool bindTo(Fn& slot, const char* name) {
  slot = reinterpret_cast<Fn>(pdfiumSymbol(name));
  return slot != nullptr;
}

// All five functions or none: one missing symbol gives nullopt, so the rest of the code never has
// to test a pointer before calling it.
std::optional<FreeType> pdfiumFreeType() {
  FreeType ft{};
  if (bindTo(ft.Init_FreeType, "FT_Init_FreeType") &&
      bindTo(ft.Done_FreeType, "FT_Done_FreeType") &&
      bindTo(ft.New_Memory_Face, "FT_New_Memory_Face") && bindTo(ft.Done_Face, "FT_Done_Face") &&
      bindTo(ft.Load_Glyph, "FT_Load_Glyph"))
    return ft;
  return std::nullopt;
}

// Owns one FreeType library instance. It keeps a reference to the function table, which must
// therefore outlive it, and it must be destroyed after every Face opened with it. If the
// constructor throws, the destructor does not run, so a library that failed to start is not
// closed.
class Library {
 public:
  explicit Library(const FreeType& ft) : ft_(ft) {
    if (ft_.Init_FreeType(&library_) != 0) throw UnexpectedFont("FreeType");
  }
  ~Library() { ft_.Done_FreeType(library_); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  FT_Library get() const { return library_; }

 private:
  const FreeType& ft_;
  FT_Library library_ = nullptr;
};

// Owns one opened face. FreeType reads the font from the caller's memory without copying it, so
// bytes must stay alive and unmoved as long as the Face; callers declare the buffer before the
// Face for that reason.
class Face {
 public:
  Face(const FreeType& ft, const Library& library, std::span<const std::uint8_t> bytes, long index)
      : ft_(ft) {
    if (ft_.New_Memory_Face(library.get(), bytes.data(), static_cast<FT_Long>(bytes.size()), index,
                            &face_) != 0)
      throw UnexpectedFont("face");
  }
  ~Face() { ft_.Done_Face(face_); }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  FT_Face operator->() const { return face_; }
  FT_Face get() const { return face_; }

 private:
  const FreeType& ft_;
  FT_Face face_ = nullptr;
};

// What loading a glyph unscaled tells about it: what PDFium's layout reads.
struct GlyphFacts {
  FT_Error error = 0;
  FT_Glyph_Metrics metrics{};
  FT_Fixed linearHori = 0, linearVert = 0;
  FT_Vector advance{};
  // Tells a glyph without points from one whose box happens to lie at the origin, since both leave
  // the four box values at zero.
  bool empty = true;
  FT_Pos xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // the outline's control box

  // Compares every field exactly, without tolerance. Two loads that fail with the same error code
  // are equal, because the other fields then keep their defaults.
  bool operator==(const GlyphFacts& o) const {
    const FT_Glyph_Metrics& a = metrics;
    const FT_Glyph_Metrics& b = o.metrics;
    return error == o.error && a.width == b.width && a.height == b.height &&
           a.horiBearingX == b.horiBearingX && a.horiBearingY == b.horiBearingY &&
           a.horiAdvance == b.horiAdvance && a.vertBearingX == b.vertBearingX &&
           a.vertBearingY == b.vertBearingY && a.vertAdvance == b.vertAdvance &&
           linearHori == o.linearHori && linearVert == o.linearVert && advance.x == o.advance.x &&
           advance.y == o.advance.y && empty == o.empty && xMin == o.xMin && yMin == o.yMin &&
           xMax == o.xMax && yMax == o.yMax;
  }
};

// Loads one glyph in font units, free of scaling and hinting. The slot belongs to the face and is
// overwritten by the next load, so its values are copied out here.
GlyphFacts glyphFacts(const FreeType& ft, FT_Face face, unsigned glyph) {
  GlyphFacts f;
  f.error = ft.Load_Glyph(face, glyph, FT_LOAD_NO_SCALE);
  if (f.error != 0) return f;
  const FT_GlyphSlot slot = face->glyph;
  f.metrics = slot->metrics;
  f.linearHori = slot->linearHoriAdvance;
  f.linearVert = slot->linearVertAdvance;
  f.advance = slot->advance;
  const FT_Outline& outline = slot->outline;
  // The box is taken over all points, including the off-curve control points, so it can be larger
  // than the visible shape. That suits the rectangle drawn later: its corners are its only points,
  // and they give the same box back.
  for (short i = 0; i < outline.n_points; ++i) {
    const FT_Vector& p = outline.points[i];
    if (f.empty) {
      f.xMin = f.xMax = p.x;
      f.yMin = f.yMax = p.y;
      f.empty = false;
    }
    f.xMin = std::min(f.xMin, p.x);
    f.xMax = std::max(f.xMax, p.x);
    f.yMin = std::min(f.yMin, p.y);
    f.yMax = std::max(f.yMax, p.y);
  }
  return f;
}

// The face-wide values PDFium reads.
bool sameFace(FT_Face a, FT_Face b) {
  return a->num_glyphs == b->num_glyphs && a->face_flags == b->face_flags &&
         a->style_flags == b->style_flags && a->units_per_EM == b->units_per_EM &&
         a->bbox.xMin == b->bbox.xMin && a->bbox.yMin == b->bbox.yMin &&
         a->bbox.xMax == b->bbox.xMax && a->bbox.yMax == b->bbox.yMax &&
         a->ascender == b->ascender && a->descender == b->descender && a->height == b->height &&
         a->max_advance_width == b->max_advance_width &&
         a->max_advance_height == b->max_advance_height &&
         a->underline_position == b->underline_position &&
         a->underline_thickness == b->underline_thickness && a->num_charmaps == b->num_charmaps &&
         a->num_faces == b->num_faces;
}

// ---- the sfnt container -------------------------------------------------------------

struct TableRecord {
  std::uint32_t tag, checksum, offset, length;
};
struct SfntFace {
  std::uint32_t offset;  // of its offset table in the file
  std::vector<TableRecord> tables;
};
struct FontFile {
  bool collection = false;
  std::vector<SfntFace> faces;
};

// Counts above these limits are treated as unexpected, which bounds the loops and vectors before
// the entries themselves are read.
constexpr std::uint32_t kMaxFaces = 64;
constexpr std::uint32_t kMaxTables = 256;

// Reads the directory only and leaves table contents alone. A single font is handled as a
// collection of one face at offset 0, so later code has one case to deal with. Each face must
// carry CFF outlines, or the whole file is rejected.
FontFile readFontFile(const Bytes& in) {
  FontFile file;
  std::vector<std::uint32_t> offsets;
  if (in.u32(0) == tagOf("ttcf")) {
    file.collection = true;
    std::uint32_t n = in.u32(8);
    if (n == 0 || n > kMaxFaces) throw UnexpectedFont("faces");
    for (std::uint32_t i = 0; i < n; ++i) offsets.push_back(in.u32(12 + 4 * i));
  } else {
    offsets.push_back(0);
  }
  for (std::uint32_t o : offsets) {
    SfntFace face{o, {}};
    if (in.u32(o) != tagOf("OTTO")) throw UnexpectedFont("not CFF outlines");
    std::uint16_t n = in.u16(o + 4);
    if (n == 0 || n > kMaxTables) throw UnexpectedFont("tables");
    for (std::uint16_t i = 0; i < n; ++i) {
      // Records are 16 bytes each and follow the 12-byte offset table: for a face at offset 0,
      // record 2 starts at 12 + 32 = 44.
      std::size_t r = o + 12 + 16u * i;
      TableRecord t{in.u32(r), in.u32(r + 4), in.u32(r + 8), in.u32(r + 12)};
      // Called only for its bounds check; the returned view is dropped. Later reads of this table
      // by offset and length can then rely on the range.
      in.sub(t.offset, t.length);  // inside the file
      face.tables.push_back(t);
    }
    file.faces.push_back(std::move(face));
  }
  return file;
}

const TableRecord* findTable(const SfntFace& face, std::uint32_t tag) {
  for (const TableRecord& t : face.tables)
    if (t.tag == tag) return &t;
  return nullptr;
}

// Adds the table up as big-endian 32-bit words, wrapping on overflow, with a short last word
// filled up by zeros. The bytes 01 02 03 04 05 give 0x01020304 + 0x05000000 = 0x06020304.
std::uint32_t tableChecksum(std::span<const std::uint8_t> data) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k)
      word = (word << 8) | (i + k < data.size() ? data[i + k] : 0);
    sum += word;
  }
  return sum;
}

using TableKey = std::pair<std::uint32_t, std::uint32_t>;  // offset, length in the original

// The file again, each table once (as shared as before), the replaced ones new.
Buffer assemble(const FontFile& file, const Bytes& in, const std::map<TableKey, Buffer>& replaced) {
  // Faces of a collection may point at the same table. The emplace succeeds only the first time a
  // key is seen, so order lists each table once, in order of first use, and the zero stored here
  // is overwritten once positions are known.
  std::vector<TableKey> order;
  std::map<TableKey, std::uint32_t> newOffset;
  for (const SfntFace& face : file.faces)
    for (const TableRecord& t : face.tables)
      if (newOffset.emplace(TableKey{t.offset, t.length}, 0).second)
        order.push_back({t.offset, t.length});
  // The one place that decides between old and new content. Sizes, records and table data all go
  // through it, so they cannot disagree about a replaced table.
  auto dataOf = [&](const TableKey& key) -> std::span<const std::uint8_t> {
    auto it = replaced.find(key);
    return it != replaced.end() ? std::span<const std::uint8_t>(it->second)
                                : in.sub(key.first, key.second);
  };

  // Positions are worked out before anything is written, since the directories at the front need
  // the table offsets. With two faces of 10 tables each, the collection header takes 12 + 8 = 20
  // bytes, the faces start at 20 and 192, and the first table at 364.
  std::size_t position = file.collection ? 12 + 4 * file.faces.size() : 0;
  std::vector<std::size_t> faceOffsets;
  for (const SfntFace& face : file.faces) {
    faceOffsets.push_back(position);
    position += 12 + 16 * face.tables.size();
  }
  for (const TableKey& key : order) {
    // Rounds up to a multiple of 4, as sfnt tables need: 277 becomes 280, and 280 stays.
    position = (position + 3) & ~std::size_t{3};
    if (position > 0xFFFFFFFFu) throw UnexpectedFont("too large");
    newOffset[key] = static_cast<std::uint32_t>(position);
    position += dataOf(key).size();
  }

  Buffer out;
  out.reserve(position + 4);
  if (file.collection) {
    putU32(out, tagOf("ttcf"));
    putU32(out, 0x00010000);
    putU32(out, static_cast<std::uint32_t>(file.faces.size()));
    for (std::size_t o : faceOffsets) putU32(out, static_cast<std::uint32_t>(o));
  }
  for (const SfntFace& face : file.faces) {
    append(out, in.sub(face.offset, 12));  // version, table count, search fields
    for (const TableRecord& t : face.tables) {
      TableKey key{t.offset, t.length};
      std::span<const std::uint8_t> data = dataOf(key);
      bool isNew = replaced.count(key) != 0;
      // The tag order and table count are unchanged, so the 12 bytes copied above still describe
      // these records. Only a replaced table needs a new checksum; the others keep the value they
      // came with.
      putU32(out, t.tag);
      putU32(out, isNew ? tableChecksum(data) : t.checksum);
      putU32(out, newOffset[key]);
      putU32(out, static_cast<std::uint32_t>(data.size()));
    }
  }
  for (const TableKey& key : order) {
    // Fills the alignment gap with zeros up to the planned offset. This relies on going through
    // order in the same sequence as the planning loop, so that the buffer only ever grows here.
    out.resize(newOffset[key], 0);
    append(out, dataOf(key));
  }
  out.resize((out.size() + 3) & ~std::size_t{3}, 0);
  return out;
}

// ---- CFF ----------------------------------------------------------------------------

struct Index {
  std::size_t start = 0, end = 0;
  std::vector<std::span<const std::uint8_t>> items;
};

Index readIndex(const Bytes& cff, std::size_t pos, std::size_t maxCount) {
  Index index;
  index.start = pos;
  std::uint16_t count = cff.u16(pos);
  // An empty index is just its two count bytes, without offset size or offsets.
  if (count == 0) {
    index.end = pos + 2;
    return index;
  }
  if (count > maxCount) throw UnexpectedFont("index count");
  unsigned offSize = cff.u8(pos + 2);
  if (offSize < 1 || offSize > 4) throw UnexpectedFont("offset size");
  std::size_t offsets = pos + 3;
  // Offsets inside an index count from 1, so the base lies one byte before the first object. With
  // count 2 and 1-byte offsets, the offsets sit at pos + 3 to pos + 5, the base is pos + 5, and
  // the first object starts at pos + 6.
  std::size_t data = offsets + (count + 1u) * offSize - 1;
  std::uint32_t previous = cff.uN(offsets, offSize);
  if (previous != 1) throw UnexpectedFont("first offset");
  index.items.reserve(count);
  for (std::size_t i = 1; i <= count; ++i) {
    std::uint32_t next = cff.uN(offsets + i * offSize, offSize);
    // Offsets may repeat, which makes an empty item, but must not go down: the unsigned
    // subtraction below would turn a step back into a huge length.
    if (next < previous) throw UnexpectedFont("offsets");
    index.items.push_back(cff.sub(data + previous, next - previous));
    previous = next;
  }
  index.end = data + previous;
  return index;
}

// The reverse of readIndex: it copies the items into a fresh buffer, so the spans only need to
// live during the call. The count is written in 16 bits, so there may be no more than 65535 items.
Buffer makeIndex(const std::vector<std::span<const std::uint8_t>>& items) {
  Buffer out;
  putU16(out, static_cast<std::uint32_t>(items.size()));
  if (items.empty()) return out;
  // Starts at 1 because offsets do, which makes total the last and largest offset and so the one
  // that decides the width. 254 bytes of data give 255 and fit 1-byte offsets; 255 bytes give 256
  // and need 2.
  std::size_t total = 1;
  for (auto item : items) total += item.size();
  unsigned offSize = total <= 0xFF ? 1 : total <= 0xFFFF ? 2 : total <= 0xFFFFFF ? 3 : 4;
  out.push_back(static_cast<std::uint8_t>(offSize));
  std::size_t offset = 1;
  auto putOffset = [&](std::size_t v) {
    for (unsigned k = offSize; k-- > 0;) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  putOffset(offset);
  // Writes the end of each item, which is also the start of the next: items of 3 and 5 bytes give
  // the offsets 1, 4, 9.
  for (auto item : items) putOffset(offset += item.size());
  for (auto item : items) append(out, item);
  return out;
}

struct Operand {
  // The encoded bytes are kept beside the value, so an operand that is not replaced is written
  // back byte for byte. Real numbers are kept only in this form, with integer left false.
  std::span<const std::uint8_t> raw;
  bool integer = false;
  long long value = 0;
};
struct DictEntry {
  unsigned op = 0;  // 0-21, or 1200 + the second byte of an escaped operator
  std::vector<Operand> operands;
  std::span<const std::uint8_t> rawOperator;
};

constexpr unsigned kCharset = 15, kEncoding = 16, kCharStrings = 17, kPrivate = 18, kSubrs = 19;
constexpr unsigned kCharstringType = 1206, kSyntheticBase = 1220, kRos = 1230, kFdArray = 1236,
                   kFdSelect = 1237;

// In a dict the operands come before their operator, so they are gathered on a stack and handed
// over when the operator arrives. The bytes 248 136 17 give one entry with op 17 and the operand
// (248 - 247) * 256 + 136 + 108 = 500.
std::vector<DictEntry> parseDict(std::span<const std::uint8_t> d) {
  std::vector<DictEntry> entries;
  std::vector<Operand> stack;
  std::size_t i = 0;
  auto need = [&](std::size_t n) {
    if (n > d.size() - i) throw UnexpectedFont("dict");
  };
  while (i < d.size()) {
    std::uint8_t b0 = d[i];
    std::size_t start = i;
    Operand operand;
    if (b0 <= 21) {
      DictEntry e;
      e.op = b0;
      ++i;
      if (b0 == 12) {
        need(1);
        // The second byte is folded into the number so that escaped operators do not collide with
        // the plain ones: 12 30 becomes 1230, the value of kRos.
        e.op = 1200 + d[i++];
      }
      e.rawOperator = d.subspan(start, i - start);
      e.operands = std::move(stack);
      stack.clear();
      entries.push_back(std::move(e));
      continue;
    }
    if (b0 == 28) {
      need(3);
      operand.integer = true;
      operand.value = static_cast<std::int16_t>((d[i + 1] << 8) | d[i + 2]);
      i += 3;
    } else if (b0 == 29) {
      need(5);
      operand.integer = true;
      operand.value = static_cast<std::int32_t>((static_cast<std::uint32_t>(d[i + 1]) << 24) |
                                                (d[i + 2] << 16) | (d[i + 3] << 8) | d[i + 4]);
      i += 5;
    } else if (b0 == 30) {
      ++i;
      // A real number is packed as two nibbles per byte and ends at the first nibble 0xF, which
      // may be either half. Only its length is needed here, not its value.
      for (bool end = false; !end;) {
        need(1);
        std::uint8_t nibbles = d[i++];
        end = (nibbles >> 4) == 0xF || (nibbles & 0xF) == 0xF;
      }
    } else if (b0 >= 32 && b0 <= 246) {
      operand.integer = true;
      operand.value = b0 - 139;
      i += 1;
    } else if (b0 >= 247 && b0 <= 250) {
      need(2);
      operand.integer = true;
      operand.value = (b0 - 247) * 256 + d[i + 1] + 108;
      i += 2;
    } else if (b0 >= 251 && b0 <= 254) {
      need(2);
      operand.integer = true;
      operand.value = -(b0 - 251) * 256 - d[i + 1] - 108;
      i += 2;
    } else {
      throw UnexpectedFont("dict operand");
    }
    operand.raw = d.subspan(start, i - start);
    stack.push_back(operand);
    if (stack.size() > 48) throw UnexpectedFont("dict stack");
  }
  // Operands with no operator after them belong to nothing and would be lost when the dict is
  // written again, so such a dict is rejected.
  if (!stack.empty()) throw UnexpectedFont("dict end");
  return entries;
}

const DictEntry* findEntry(const std::vector<DictEntry>& dict, unsigned op) {
  for (const DictEntry& e : dict)
    if (e.op == op) return &e;
  return nullptr;
}

// A missing operand and a real number are both refused, so callers get a true integer or an
// exception.
long long integerOperand(const DictEntry& e, std::size_t i) {
  if (i >= e.operands.size() || !e.operands[i].integer) throw UnexpectedFont("operand");
  return e.operands[i].value;
}

// Also used for the size in the Private operator. The limit includes the end of the table itself;
// whether the data at that place fits is checked by the read that follows.
std::size_t offsetOperand(const DictEntry& e, std::size_t i, const Bytes& cff) {
  long long v = integerOperand(e, i);
  if (v < 0 || static_cast<std::size_t>(v) > cff.size()) throw UnexpectedFont("offset");
  return static_cast<std::size_t>(v);
}

// An offset operand in the 5-byte form, so that a dict's size does not depend on it.
void putOffset(Buffer& out, std::size_t v) {
  out.push_back(29);
  putU32(out, static_cast<std::uint32_t>(v));
}

// Writes a dict with some operands replaced (by op and operand number).
Buffer writeDict(const std::vector<DictEntry>& dict,
                 const std::map<std::pair<unsigned, std::size_t>, std::size_t>& offsets) {
  // Copies every operator and operand in the original order and changes only what offsets names.
  // An entry of the map whose operator is absent from the dict has no effect; it does not add the
  // operator.
  Buffer out;
  for (const DictEntry& e : dict) {
    for (std::size_t i = 0; i < e.operands.size(); ++i) {
      auto it = offsets.find({e.op, i});
      if (it != offsets.end())
        putOffset(out, it->second);
      else
        append(out, e.operands[i].raw);
    }
    append(out, e.rawOperator);
  }
  return out;
}

// A charset does not store its own length, so it is worked out from the glyph count. Glyph 0 is
// implied and not listed, hence glyphs - 1 in format 0 and covered starting at 1; the caller must
// ensure at least one glyph.
std::size_t charsetLength(const Bytes& cff, std::size_t pos, std::size_t glyphs) {
  std::uint8_t format = cff.u8(pos);
  if (format == 0) return 1 + 2 * (glyphs - 1);
  if (format != 1 && format != 2) throw UnexpectedFont("charset");
  std::size_t covered = 1, at = pos + 1;
  while (covered < glyphs) {
    // Each range holds a 2-byte first id and the number of ids after it, in 1 byte for format 1
    // and 2 for format 2. For 100 glyphs in one format 1 range, left is 98, covered becomes 100,
    // and the length is 1 + 3 = 4.
    std::size_t left = format == 1 ? cff.u8(at + 2) : cff.u16(at + 2);
    covered += left + 1;
    at += format == 1 ? 3 : 4;
  }
  return at - pos;
}

std::size_t fdSelectLength(const Bytes& cff, std::size_t pos, std::size_t glyphs) {
  std::uint8_t format = cff.u8(pos);
  if (format == 0) return 1 + glyphs;
  if (format != 3) throw UnexpectedFont("FDSelect");
  std::size_t ranges = cff.u16(pos + 1);
  if (ranges == 0 || ranges > glyphs) throw UnexpectedFont("FDSelect ranges");
  // Format byte, range count, 3 bytes for each range and a closing 2-byte glyph number: two ranges
  // take 11 bytes.
  return 1 + 2 + 3 * ranges + 2;
}

// A Type 2 charstring number.
void putNumber(Buffer& out, long v) {
  if (v >= -107 && v <= 107) {
    out.push_back(static_cast<std::uint8_t>(v + 139));
  } else if (v >= 108 && v <= 1131) {
    v -= 108;
    out.push_back(static_cast<std::uint8_t>(247 + (v >> 8)));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  } else if (v >= -1131 && v <= -108) {
    v = -v - 108;
    out.push_back(static_cast<std::uint8_t>(251 + (v >> 8)));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  } else {
    out.push_back(28);
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  }
}

// The glyph program that draws the box of facts: a rectangle from its lower left
// corner, or nothing for an empty glyph. nullopt: the box cannot be drawn so.
std::optional<Buffer> boxProgram(const GlyphFacts& facts) {
  // The box from (10, -20) to (510, 680) becomes 149 119 21, 248 136 6, 249 80 7, 252 136 6, 14:
  // move to the corner, 500 right, 700 up, 500 left, end. The left edge is not written, as the
  // path closes itself. No advance width is written either; if that changes what a glyph reports,
  // the comparison in makeGlyphBoxFont finds it.
  constexpr std::uint8_t kRmoveto = 21, kHlineto = 6, kVlineto = 7, kEndchar = 14;
  Buffer p;
  if (facts.empty) {
    p.push_back(kEndchar);
    return p;
  }
  long w = facts.xMax - facts.xMin, h = facts.yMax - facts.yMin;
  auto fits = [](long v) { return v >= -32768 && v <= 32767; };
  // A shape without width or height has no rectangle with an area, so its glyph keeps its own
  // program. The limits are those of putNumber; -w needs no test of its own, because w is positive
  // and at most 32767.
  if (w <= 0 || h <= 0 || !fits(facts.xMin) || !fits(facts.yMin) || !fits(w) || !fits(h))
    return std::nullopt;
  putNumber(p, facts.xMin);
  putNumber(p, facts.yMin);
  p.push_back(kRmoveto);
  putNumber(p, w);
  p.push_back(kHlineto);
  putNumber(p, h);
  p.push_back(kVlineto);
  putNumber(p, -w);
  p.push_back(kHlineto);
  p.push_back(kEndchar);
  return p;
}

// One CFF table as read, enough to write it again with other glyph programs.
struct Cff {
  std::size_t headerSize = 0;
  Index names, topDicts, strings, globalSubrs, charStrings;
  std::vector<DictEntry> top;
  bool cid = false;
  std::size_t charset = 0, charsetSize = 0;  // charset 0: a predefined one
  std::size_t fdSelect = 0, fdSelectSize = 0;
  std::vector<std::vector<DictEntry>> fontDicts;             // CID: the FDArray
  std::vector<std::span<const std::uint8_t>> privateBlocks;  // dict and local subrs, per font dict
  std::vector<std::size_t> privateSizes;  // the size of the dict at the start of each block
  std::vector<Buffer> privateDicts;       // the same dicts without their local subrs
};

// The Private DICT of dict with its local subroutines, as one block: its own
// offsets are relative to its start, so it moves as a whole.
std::span<const std::uint8_t> privateBlock(const Bytes& cff, const std::vector<DictEntry>& dict) {
  const DictEntry* p = findEntry(dict, kPrivate);
  if (!p) throw UnexpectedFont("Private");
  // The Private operator holds the size first and then the offset from the start of the CFF table.
  std::size_t size = offsetOperand(*p, 0, cff), offset = offsetOperand(*p, 1, cff);
  std::vector<DictEntry> priv = parseDict(cff.sub(offset, size));
  std::size_t end = offset + size;
  if (const DictEntry* subrs = findEntry(priv, kSubrs)) {
    // The Subrs offset counts from the start of the Private dict, not of the table: with Private
    // at 1000, 40 bytes long, and a Subrs operand of 40, the index is at 1040. Any gap between the
    // two stays in the block, so the operand remains valid after a move.
    std::size_t at = offset + offsetOperand(*subrs, 0, cff);
    if (at < end) throw UnexpectedFont("Subrs inside Private");
    end = readIndex(cff, at, 65536).end;
  }
  return cff.sub(offset, end - offset);
}

Cff readCff(const Bytes& cff) {
  Cff c;
  if (cff.u8(0) != 1) throw UnexpectedFont("CFF version");
  c.headerSize = cff.u8(2);
  // Only the first index has its place given, by the header size. The next three follow one
  // another directly, so each is found from the end of the one before and they must be read in
  // this order.
  c.names = readIndex(cff, c.headerSize, 1);
  c.topDicts = readIndex(cff, c.names.end, 1);
  if (c.names.items.size() != 1 || c.topDicts.items.size() != 1) throw UnexpectedFont("fonts");
  c.strings = readIndex(cff, c.topDicts.end, 65536);
  c.globalSubrs = readIndex(cff, c.strings.end, 65536);
  c.top = parseDict(c.topDicts.items[0]);
  if (const DictEntry* t = findEntry(c.top, kCharstringType); t && integerOperand(*t, 0) != 2)
    throw UnexpectedFont("charstring type");
  if (findEntry(c.top, kSyntheticBase)) throw UnexpectedFont("synthetic");
  // Values 0 and 1 name predefined encodings. A larger one is an offset, and writeCff does not
  // move encoding data, so the copied offset would point at the wrong place.
  if (const DictEntry* e = findEntry(c.top, kEncoding); e && integerOperand(*e, 0) > 1)
    throw UnexpectedFont("custom encoding");
  const DictEntry* cs = findEntry(c.top, kCharStrings);
  if (!cs) throw UnexpectedFont("CharStrings");
  c.charStrings = readIndex(cff, offsetOperand(*cs, 0, cff), 65536);
  std::size_t glyphs = c.charStrings.items.size();
  if (glyphs == 0) throw UnexpectedFont("no glyphs");
  // Values up to 2 name predefined charsets, which have no data to copy. charset then stays 0, and
  // writeCff leaves the operand as it was.
  if (const DictEntry* e = findEntry(c.top, kCharset); e && integerOperand(*e, 0) > 2) {
    c.charset = offsetOperand(*e, 0, cff);
    c.charsetSize = charsetLength(cff, c.charset, glyphs);
    // Checks the range and nothing else. Format 0 computes its length without reading that far, so
    // a charset cut short would otherwise go unnoticed until the table is written.
    cff.sub(c.charset, c.charsetSize);
  }
  c.cid = findEntry(c.top, kRos) != nullptr;
  // A CID font keeps its Private dicts behind the font dicts of the FDArray, and FDSelect assigns
  // each glyph to one of them. Other fonts have a single Private dict, named by the top dict.
  if (c.cid) {
    const DictEntry* fda = findEntry(c.top, kFdArray);
    const DictEntry* fds = findEntry(c.top, kFdSelect);
    if (!fda || !fds) throw UnexpectedFont("CID dicts");
    c.fdSelect = offsetOperand(*fds, 0, cff);
    c.fdSelectSize = fdSelectLength(cff, c.fdSelect, glyphs);
    cff.sub(c.fdSelect, c.fdSelectSize);
    Index fdArray = readIndex(cff, offsetOperand(*fda, 0, cff), 256);
    for (auto item : fdArray.items) {
      c.fontDicts.push_back(parseDict(item));
      c.privateBlocks.push_back(privateBlock(cff, c.fontDicts.back()));
    }
  } else {
    c.privateBlocks.push_back(privateBlock(cff, c.top));
  }
  for (auto block : c.privateBlocks) {
    // One dict is added to privateDicts in each round, so its size is the number of the block in
    // hand. The entry exists, because privateBlock has already thrown for a dict without it.
    const DictEntry* p = findEntry(c.cid ? c.fontDicts[c.privateDicts.size()] : c.top, kPrivate);
    std::vector<DictEntry> priv = parseDict(block.first(offsetOperand(*p, 0, cff)));
    // The Subrs operator has to go together with the subroutines: left in place, its offset would
    // point into whatever follows the shortened dict.
    priv.erase(
        std::remove_if(priv.begin(), priv.end(), [](const DictEntry& e) { return e.op == kSubrs; }),
        priv.end());
    c.privateSizes.push_back(offsetOperand(*p, 0, cff));
    c.privateDicts.push_back(writeDict(priv, {}));
  }
  return c;
}

// The table again with the given glyph programs; every other part as it was, but
// for the subroutines when no program calls them (withSubrs false).
Buffer writeCff(const Bytes& cff, const Cff& c, const std::vector<Buffer>& programs,
                bool withSubrs) {
  // Each font dict's Private part and the size its Private operator gives: with the
  // subroutines, the original block, of which the dict is only the start.
  std::vector<std::span<const std::uint8_t>> privates;
  // The Private operator must give the size of the dict alone, even when the block copied also
  // holds the subroutines.
  std::vector<std::size_t> dictSizes;
  for (std::size_t i = 0; i < c.privateBlocks.size(); ++i) {
    privates.push_back(withSubrs ? c.privateBlocks[i]
                                 : std::span<const std::uint8_t>(c.privateDicts[i]));
    dictSizes.push_back(withSubrs ? c.privateSizes[i] : c.privateDicts[i].size());
  }
  // An empty index, a count of zero in two bytes. The global subroutine index has a fixed place
  // after the strings and cannot simply be left out.
  const Buffer noGlobalSubrs = {0, 0};
  std::span<const std::uint8_t> globalSubrs =
      withSubrs ? cff.sub(c.globalSubrs.start, c.globalSubrs.end - c.globalSubrs.start)
                : std::span<const std::uint8_t>(noGlobalSubrs);
  // One program for each glyph, in glyph order. The charset and FDSelect are copied unchanged and
  // refer to glyphs by position, so neither the number nor the order of programs may change.
  std::vector<std::span<const std::uint8_t>> glyphs(programs.begin(), programs.end());
  Buffer charStrings = makeIndex(glyphs);

  // Dict sizes do not depend on the offsets they hold (see putOffset): measure
  // with zeros, then place the parts, then write for real.
  auto topWith = [&](std::size_t charset, std::size_t charStringsAt, std::size_t fdArrayAt,
                     std::size_t fdSelectAt, std::size_t privateAt) {
    std::map<std::pair<unsigned, std::size_t>, std::size_t> o;
    if (c.charset) o[{kCharset, 0}] = charset;
    o[{kCharStrings, 0}] = charStringsAt;
    if (c.cid) {
      o[{kFdArray, 0}] = fdArrayAt;
      o[{kFdSelect, 0}] = fdSelectAt;
    } else {
      o[{kPrivate, 0}] = dictSizes[0];
      o[{kPrivate, 1}] = privateAt;
    }
    return writeDict(c.top, o);
  };
  // The font dicts keep their order, because the copied FDSelect refers to them by number.
  auto fdArrayWith = [&](const std::vector<std::size_t>& privateAt) {
    std::vector<Buffer> dicts;
    for (std::size_t i = 0; i < c.fontDicts.size(); ++i)
      dicts.push_back(writeDict(c.fontDicts[i],
                                {{{kPrivate, 0}, dictSizes[i]}, {{kPrivate, 1}, privateAt[i]}}));
    std::vector<std::span<const std::uint8_t>> items(dicts.begin(), dicts.end());
    return makeIndex(items);
  };
  auto topIndex = [&](const Buffer& dict) {
    return makeIndex({std::span<const std::uint8_t>(dict)});
  };

  std::vector<std::size_t> privateAt(c.privateBlocks.size(), 0);
  Buffer top = topIndex(topWith(0, 0, 0, 0, 0));
  Buffer fdArray = c.cid ? fdArrayWith(privateAt) : Buffer{};

  // Adds up the parts in exactly the order in which they are appended below. To move or add a
  // part, change both places; the size check at the end catches a difference in length but not two
  // swapped parts.
  std::size_t at = c.names.start;
  at += c.names.end - c.names.start;
  at += top.size();
  at += c.strings.end - c.strings.start;
  at += globalSubrs.size();
  std::size_t charsetAt = at;
  at += c.charsetSize;
  std::size_t fdSelectAt = at;
  at += c.fdSelectSize;
  std::size_t charStringsAt = at;
  at += charStrings.size();
  std::size_t fdArrayAt = at;
  at += fdArray.size();
  for (std::size_t i = 0; i < privates.size(); ++i) {
    privateAt[i] = at;
    at += privates[i].size();
  }

  top = topIndex(topWith(charsetAt, charStringsAt, fdArrayAt, fdSelectAt, privateAt[0]));
  if (c.cid) fdArray = fdArrayWith(privateAt);

  Buffer out;
  out.reserve(at);
  append(out, cff.sub(0, c.names.start));
  append(out, cff.sub(c.names.start, c.names.end - c.names.start));
  append(out, top);
  append(out, cff.sub(c.strings.start, c.strings.end - c.strings.start));
  append(out, globalSubrs);
  if (c.charsetSize) append(out, cff.sub(c.charset, c.charsetSize));
  if (c.fdSelectSize) append(out, cff.sub(c.fdSelect, c.fdSelectSize));
  append(out, charStrings);
  append(out, fdArray);
  for (auto block : privates) append(out, block);
  if (out.size() != at) throw UnexpectedFont("layout");
  return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> makeGlyphBoxFont(std::span<const std::uint8_t> font) {
  // The null pointer becomes an empty std::function, which the loop below reads as keeping no
  // glyph on request.
  return makeGlyphBoxFont(font, nullptr);
}

std::optional<std::vector<std::uint8_t>> makeGlyphBoxFont(
    std::span<const std::uint8_t> font, const std::function<bool(unsigned)>& keepOriginal) {
  std::optional<FreeType> ft = pdfiumFreeType();
  if (!ft) return std::nullopt;
  try {
    const Bytes in(font);
    // The library is declared ahead of all faces so that it is destroyed after them, also when an
    // exception or an early return leaves the block.
    const FontFile file = readFontFile(in);
    Library library(*ft);

    // The CFF tables, each once, with the first face that uses it.
    std::map<TableKey, long> cffTables;
    for (std::size_t i = 0; i < file.faces.size(); ++i) {
      const TableRecord* t = findTable(file.faces[i], tagOf("CFF "));
      if (!t) throw UnexpectedFont("no CFF table");
      cffTables.emplace(TableKey{t->offset, t->length}, static_cast<long>(i));
    }

    std::map<TableKey, Buffer> replaced;
    for (const auto& [key, faceIndex] : cffTables) {
      const Bytes cff(in.sub(key.first, key.second));
      const Cff parsed = readCff(cff);
      const std::size_t glyphs = parsed.charStrings.items.size();

      // What the original tells of every glyph: the one expensive pass.
      Face original(*ft, library, font, faceIndex);
      // Facts and programs are matched by glyph number, so FreeType and the CharStrings index must
      // agree on how many glyphs there are.
      if (static_cast<std::size_t>(original->num_glyphs) != glyphs) return std::nullopt;
      std::vector<GlyphFacts> facts(glyphs);
      std::vector<Buffer> programs(glyphs);
      bool anyOriginal = false;  // a program of the original, which may call subroutines
      for (std::size_t g = 0; g < glyphs; ++g) {
        facts[g] = glyphFacts(*ft, original.get(), static_cast<unsigned>(g));
        const bool keep = keepOriginal && keepOriginal(static_cast<unsigned>(g));
        // No box is made for a glyph that fails to load, one the caller wants kept, or one that
        // boxProgram cannot draw. Each of these takes its original program in the statement below.
        std::optional<Buffer> box =
            facts[g].error == 0 && !keep ? boxProgram(facts[g]) : std::nullopt;
        anyOriginal = anyOriginal || !box;
        programs[g] =
            box ? std::move(*box)
                : Buffer(parsed.charStrings.items[g].begin(), parsed.charStrings.items[g].end());
      }

      // A glyph whose box program does not load exactly as the original keeps its own
      // program; a second check must then find every glyph the same.
      for (int pass = 0;; ++pass) {
        // Overwrites the table of the previous pass. Once any original program is present the
        // subroutines are written too, since that program may call them; only a table made of
        // boxes alone can do without.
        replaced[key] = writeCff(cff, parsed, programs, anyOriginal);
        Buffer candidate = assemble(file, in, replaced);
        Face boxed(*ft, library, candidate, faceIndex);
        if (!sameFace(original.get(), boxed.get())) return std::nullopt;
        std::size_t differing = 0;
        for (std::size_t g = 0; g < glyphs; ++g) {
          // Compared with the facts gathered earlier, so the original is not loaded again. Kept
          // glyphs are checked as well, which also tests that their subroutines still work after
          // the move.
          if (glyphFacts(*ft, boxed.get(), static_cast<unsigned>(g)) == facts[g]) continue;
          ++differing;
          // The restored program may call subroutines that the first pass left out, so the next
          // pass has to write them.
          anyOriginal = true;
          programs[g].assign(parsed.charStrings.items[g].begin(),
                             parsed.charStrings.items[g].end());
        }
        if (differing == 0) break;
        // The first pass may restore glyphs, the second may not: a glyph that still differs then
        // is not explained by its box, and the font is given up.
        if (pass == 1) return std::nullopt;
      }
    }

    Buffer result = assemble(file, in, replaced);
    // So far each table was tested only through the first face that uses it, and before the later
    // tables were replaced. Now every face of the finished file is opened and its face-wide values
    // compared; the glyphs are not loaded again.
    for (std::size_t i = 0; i < file.faces.size(); ++i) {
      Face a(*ft, library, font, static_cast<long>(i));
      Face b(*ft, library, result, static_cast<long>(i));
      if (!sameFace(a.get(), b.get())) return std::nullopt;
    }
    return result;
  } catch (const UnexpectedFont&) {
    // Running out of memory is treated like an unexpected font, so both cases reach the caller as
    // an empty result. Other exceptions, such as one thrown by keepOriginal, pass through.
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace lorvane
