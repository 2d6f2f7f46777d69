// The raw path of the worksheet and shared-string readers: the usual shapes of rows,
// cells and shared strings read straight from the tokenizer's bytes, without an event
// per tag. Every function here reads a byte range and either takes a whole construct
// or reports that it cannot (null, 0), leaving it to the events.
//
// The functions have internal linkage: each reader compiles its own copy and inlines
// what it calls once (the cell tag is read once per cell), as when they lived in the
// worksheet reader's own file.
//
// Threading: no state of its own; the tokenizer belongs to the loading thread.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "package/xml_tokenizer.h"
#include "platform/byte_search.h"
#include "spreadsheet/cell_types.h"
#include "spreadsheet/xlsx/part_reading.h"

namespace lorvane::xlsx {

// The raw path: the usual shapes of rows, cells and shared strings are read
// straight from the tokenizer's bytes, without an event per tag. It recognises
// only tags that every reading agrees on (names without prefixes, attributes as
// name="value" without namespace declarations, no comments, CDATA or processing
// instructions inside the element, the whole element within the bytes at hand)
// and applies them through the same element objects the events use; anything
// else is left to the events.

inline constexpr std::size_t kRawWindow = 16384;
// An element that starts closer than this to the end of the bytes at hand is read
// after a refill rather than left to the events.
inline constexpr std::size_t kRawMargin = 2048;
inline constexpr int kMaxRawAttributes = 16;
inline constexpr int kMaxRawChildren = 4;

static inline bool isXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

static inline bool isRawNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c == ':';
}

// A start tag as found in the raw bytes: its attributes, names and values as
// written.
struct RawTag {
  int attributeCount = 0;
  std::array<std::pair<std::string_view, std::string_view>, kMaxRawAttributes> attributes;
  bool selfClosing = false;
};

// Reads the rest of a start tag whose name ends at p (a white space, ">" or "/>"
// follows it): attributes name="value" or name='value', then ">" or "/>". Returns
// the position after the tag, or null for any other form, a namespace
// declaration, too many attributes or a tag that does not end before end.
static inline const char* readRawStartTag(const char* p, const char* end, RawTag& tag) {
  tag.attributeCount = 0;
  for (;;) {
    while (p < end && isXmlSpace(*p)) ++p;
    if (p == end) return nullptr;
    if (*p == '>') {
      tag.selfClosing = false;
      return p + 1;
    }
    if (*p == '/') {
      if (p + 1 < end && p[1] == '>') {
        tag.selfClosing = true;
        return p + 2;
      }
      return nullptr;
    }
    const char* name = p;
    while (p < end && isRawNameChar(*p)) ++p;
    if (p == name || end - p < 2 || *p != '=' || (p[1] != '"' && p[1] != '\'')) return nullptr;
    const std::string_view written(name, static_cast<std::size_t>(p - name));
    if (written.starts_with("xmlns") && (written.size() == 5 || written[5] == ':')) return nullptr;
    const char* value = p + 2;
    const char* close = findByte(value, end, p[1]);
    if (!close || tag.attributeCount == kMaxRawAttributes) return nullptr;
    tag.attributes[tag.attributeCount++] = {written,
                                            {value, static_cast<std::size_t>(close - value)}};
    p = close + 1;
  }
}

// The c start tag as spreadsheet programs write it: each of r="A1" (capital
// letters, digits, inside the sheet), s="12" (up to 9 digits) and t="s" (a type
// name as the enumeration spells it) at most once, in any order, one space before
// each, then ">" or "/>". Values are those the attribute conversions give for
// these texts. Returns the position after the tag, null for anything else (the
// general form is read then).
struct PlainCellTag {
  bool hasRef = false;
  int col = 0, row = 0;
  std::int32_t style = 0;
  int type = kTypeN;
  bool selfClosing = false;
};

static inline const char* readPlainCellTag(const char* p, const char* end, PlainCellTag& tag) {
  tag = PlainCellTag{};
  unsigned seen = 0;
  for (;;) {
    if (p == end) return nullptr;
    if (*p == '>') return p + 1;
    if (*p == '/') {
      if (end - p < 2 || p[1] != '>') return nullptr;
      tag.selfClosing = true;
      return p + 2;
    }
    if (*p != ' ' || end - p < 5 || p[2] != '=' || p[3] != '"') return nullptr;
    const char name = p[1];
    const char* v = p + 4;
    switch (name) {
      case 'r': {
        if (seen & 1) return nullptr;
        seen |= 1;
        int col = 0, row = 0, letters = 0, digits = 0;
        // The counts are checked before each step so a long run of letters or digits
        // cannot overflow the position.
        for (; v < end && *v >= 'A' && *v <= 'Z'; ++v, ++letters) {
          if (letters == 3) return nullptr;
          col = col * 26 + (*v - 'A' + 1);
        }
        for (; v < end && *v >= '0' && *v <= '9'; ++v, ++digits) {
          if (digits == 7) return nullptr;
          row = row * 10 + (*v - '0');
        }
        if (letters == 0 || letters > 3 || digits == 0 || digits > 7 || v == end || *v != '"')
          return nullptr;
        if (col - 1 > kXLSMaxCol || row < 1 || row - 1 > kXLSMaxRow) return nullptr;
        tag.hasRef = true;
        tag.col = col - 1;
        tag.row = row - 1;
        break;
      }
      case 's': {
        if (seen & 2) return nullptr;
        seen |= 2;
        std::int32_t style = 0;
        int digits = 0;
        for (; v < end && *v >= '0' && *v <= '9'; ++v, ++digits) {
          if (digits == 9) return nullptr;
          style = style * 10 + (*v - '0');
        }
        if (digits == 0 || digits > 9 || v == end || *v != '"') return nullptr;
        tag.style = style;
        break;
      }
      case 't': {
        if (seen & 4) return nullptr;
        seen |= 4;
        const char* close = findByte(v, end, '"');
        if (!close) return nullptr;
        const std::string_view t(v, static_cast<std::size_t>(close - v));
        if (t == "s") {
          tag.type = kTypeS;
        } else if (t == "n") {
          tag.type = kTypeN;
        } else if (t == "str") {
          tag.type = kTypeStr;
        } else if (t == "b") {
          tag.type = kTypeB;
        } else if (t == "e") {
          tag.type = kTypeE;
        } else {
          return nullptr;
        }
        v = close;
        break;
      }
      default:
        return nullptr;
    }
    p = v + 1;
  }
}

// True when a raw tag's name starts at p + 1 with this name and ends right after.
static inline bool rawNameIs(const char* p, const char* end, std::string_view name) {
  const std::size_t n = name.size();
  if (static_cast<std::size_t>(end - p) < n + 2 || std::memcmp(p + 1, name.data(), n) != 0)
    return false;
  const char c = p[1 + n];
  return isXmlSpace(c) || c == '>' || c == '/';
}

// Hands each attribute of a raw tag that reads without a prefix (as the tokenizer
// names attributes) to apply(local name, raw value).
template <typename Apply>
static inline void applyRawAttributes(const TXMLTokenizer& tok, const RawTag& tag, Apply apply) {
  for (int i = 0; i < tag.attributeCount; ++i) {
    const auto& [written, raw] = tag.attributes[static_cast<std::size_t>(i)];
    const std::size_t colon = written.rfind(':');
    if (colon == std::string_view::npos) {
      apply(written, raw);
    } else if (tok.readPrefix(written.substr(0, colon)).empty()) {
      apply(written.substr(colon + 1), raw);
    }
  }
}

// Runs readOne(p, end) on each element start or end tag in the tokenizer's raw
// bytes while it takes them (it returns the bytes it took, 0 to leave that tag
// and the rest to the events). Text between them is mixed content, skipped as the
// events skip it. Needs depth for two more levels below the current element.
template <typename ReadOne>
static inline void readRawChildren(TXMLTokenizer& tok, ReadOne readOne) {
  if (!tok.defaultPrefix().empty() || tok.depth() + 2 > TXMLTokenizer::kMaxDepth) return;
  for (;;) {
    const std::string_view bytes = tok.rawPending(kRawWindow);
    if (bytes.empty()) return;
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    const char* p = begin;
    bool stuck = false;
    for (;;) {
      const char* lt = findByte(p, end, '<');
      const std::size_t used = lt && end - lt >= 2 ? readOne(lt, end) : 0;
      if (used == 0) {
        stuck = true;
        break;
      }
      p = lt + used;
      if (!tok.rawAtEnd() && static_cast<std::size_t>(end - p) < kRawMargin) break;
    }
    if (p != begin) tok.rawSkip(static_cast<std::size_t>(p - begin));
    if (stuck || p == begin) return;
  }
}

}  // namespace lorvane::xlsx
