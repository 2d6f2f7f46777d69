#include "platform/text_codec.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

namespace lorvane {
namespace {

struct UpperPair {
  char16_t from;
  char16_t to;
};
constexpr UpperPair kUpperPairs[] = {
#include "platform/upper_case_table.inc"
};

// Starts with every unit mapped to itself, then overwrites the units listed in kUpperPairs, so a
// lookup needs no range check or search. The array is never freed, which keeps it usable by code
// that runs during program exit.
const std::array<char16_t, 0x10000>& upperTable() {
  static const auto* table = [] {
    auto* t = new std::array<char16_t, 0x10000>;
    for (std::uint32_t i = 0; i < 0x10000; ++i) (*t)[i] = static_cast<char16_t>(i);
    for (const UpperPair& p : kUpperPairs) (*t)[p.from] = p.to;
    return t;
  }();
  return *table;
}

// Decodes one UTF-8 sequence at bytes[i]; returns the code point (or U+FFFD for a
// maximal bad subpart) and advances i. Follows the W3C/Unicode "maximal subpart" rule.
inline char32_t decodeUtf8At(const unsigned char* p, std::size_t n, std::size_t& i) {
  // The caller must ensure i < n, because the first byte is read without a check.
  unsigned char b = p[i];
  if (b < 0x80) {
    ++i;
    return b;
  }
  int need;
  char32_t cp;
  // These bounds apply to the first continuation byte only. They are narrowed below where the lead
  // byte alone cannot rule out a bad value: E0 and F0 would allow overlong forms, ED surrogates,
  // and F4 values above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms of ASCII; they end in the
  // last branch as bad single bytes.
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no encoded surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    ++i;
    return kReplacementChar;
  }
  std::size_t j = i + 1;
  for (int k = 0; k < need; ++k, ++j) {
    if (j >= n) {
      i = j;
      return kReplacementChar;
    }
    unsigned char c = p[j];
    if (c < lo || c > hi) {
      // The offending byte is not consumed, since it may start a character of its own: E2 82 41
      // gives one U+FFFD for E2 82, and the next call returns 'A'.
      i = j;
      return kReplacementChar;
    }
    lo = 0x80;
    hi = 0xBF;
    // Each continuation byte adds six bits. For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (c & 0x3F);
  }
  i = j;
  return cp;
}

// Maps a code page number to the name iconv knows it by. A number not listed is treated as 1252,
// so callers get a usable name for any value.
const char* iconvName(int codePage) {
  switch (codePage) {
    case 936:
      return "CP936";
    case 950:
      return "CP950";
    case 932:
      return "CP932";
    case 949:
      return "CP949";
    case 1250:
      return "CP1250";
    case 1251:
      return "CP1251";
    case 1252:
      return "CP1252";
    case 1253:
      return "CP1253";
    case 1254:
      return "CP1254";
    case 1255:
      return "CP1255";
    case 1256:
      return "CP1256";
    case 1257:
      return "CP1257";
    case 1258:
      return "CP1258";
    case 874:
      return "CP874";
    case 437:
      return "CP437";
    case 850:
      return "CP850";
    case 866:
      return "CP866";
    case 10000:
      return "MACINTOSH";
    case 28591:
      return "ISO-8859-1";
    case 20127:
      return "ASCII";
    case 65001:
      return "UTF-8";
    default:
      return "CP1252";
  }
}

// Decodes one character (1 or 2 bytes) with iconv; returns 0xFFFF when not mapped.
char16_t iconvOne(iconv_t cd, const unsigned char* in, std::size_t len) {
  // Room for four units, so that input decoding to more than one unit is seen as such and rejected
  // below instead of failing for lack of space.
  char16_t out[4];
  char* inp = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
  std::size_t inLeft = len;
  char* outp = reinterpret_cast<char*>(out);
  std::size_t outLeft = sizeof out;
  // Puts the descriptor back in its initial state, so that an earlier failed probe cannot affect
  // this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  // Success means all input was used and exactly one unit was written, leaving 6 of the 8 output
  // bytes. A lead byte on its own fails here as incomplete input, which is what buildTable relies
  // on.
  if (r == static_cast<std::size_t>(-1) || inLeft != 0 || outLeft != sizeof out - 2) return 0xFFFF;
  return out[0];
}

// A double-byte (or single-byte) code page as tables, built once from iconv:
// single[b] for one-byte characters (0xFFFF marks a lead byte or an unmapped byte),
// pairs[(lead << 8) | trail] for two-byte characters.
struct CodePageTable {
  std::array<char16_t, 256> single{};
  std::vector<char16_t> pairs;  // empty for single-byte code pages
  // True for a byte that is unmapped alone but forms at least one mapped pair.
  bool isLead[256]{};

  // The inverse, built on first use: per UTF-16 unit its encoding and how many
  // byte sequences decode to it.
  struct Encoding {
    std::uint16_t bytes = 0;  // one byte, or lead << 8 | trail
    std::uint8_t length = 0;
    std::uint8_t count = 0;
  };
  // Guards inverse, which is filled after the table is already shared. A once_flag can be neither
  // copied nor moved, so the table has to live behind a pointer.
  std::once_flag inverseOnce;
  std::vector<Encoding> inverse;

  void buildInverse() {
    inverse.assign(0x10000, Encoding{});
    auto note = [&](char16_t u, std::uint16_t bytes, std::uint8_t length) {
      Encoding& e = inverse[u];
      // The count stops at 255; otherwise 256 sequences for one unit would wrap to 0 and one more
      // would look like a unique encoding.
      if (e.count < 255) ++e.count;
      // Only the first sequence is kept. It is the whole answer when count stays 1, the one case
      // encodeUniqueInCodePage accepts.
      if (e.count == 1) {
        e.bytes = bytes;
        e.length = length;
      }
    };
    // Lead bytes are skipped because they are no characters by themselves. Unmapped bytes are
    // counted under U+FFFD, which encodeUniqueInCodePage refuses separately.
    for (int b = 0; b < 256; ++b)
      if (!isLead[b] || pairs.empty()) note(single[b], static_cast<std::uint16_t>(b), 1);
    if (!pairs.empty()) {
      for (int lead = 0; lead < 256; ++lead) {
        if (!isLead[lead]) continue;
        for (int trail = 0; trail < 256; ++trail) {
          char16_t u = pairs[(lead << 8) | trail];
          if (u != kReplacementChar) note(u, static_cast<std::uint16_t>((lead << 8) | trail), 2);
        }
      }
    }
  }
};

// Works in two passes: the first classifies each byte as a character, a lead byte or unmapped, and
// the second fills in the pairs of the lead bytes found. A code page that iconv cannot open is
// built as 1252.
std::unique_ptr<CodePageTable> buildTable(int codePage) {
  auto t = std::make_unique<CodePageTable>();
  iconv_t cd = iconv_open("UTF-16LE", iconvName(codePage));
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-16LE", "CP1252");
  bool doubleByte = false;
  for (int b = 0; b < 256; ++b) {
    unsigned char c = static_cast<unsigned char>(b);
    char16_t u = iconvOne(cd, &c, 1);
    if (u == 0xFFFF) {
      // Could be a lead byte: probe with a typical trail byte range.
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        unsigned char two[2] = {c, static_cast<unsigned char>(trail)};
        // One mapped pair is enough to call b a lead byte, so the probe stops at the first.
        if (iconvOne(cd, two, 2) != 0xFFFF) {
          t->isLead[b] = true;
          doubleByte = true;
          break;
        }
      }
      // Lead bytes and unmapped bytes both get U+FFFD here; isLead tells them apart.
      t->single[b] = kReplacementChar;
    } else {
      t->single[b] = u;
    }
  }
  if (doubleByte) {
    // Pairs that iconv rejects keep U+FFFD, which the decoder takes as "no such pair".
    t->pairs.assign(0x10000, kReplacementChar);
    for (int lead = 0; lead < 256; ++lead) {
      if (!t->isLead[lead]) continue;
      // Tries every trail value, including those outside the range used for probing. In code page
      // 936 the pair D6 D0 lands at index 0xD6D0 and holds U+4E2D.
      for (int trail = 0; trail < 256; ++trail) {
        unsigned char two[2] = {static_cast<unsigned char>(lead),
                                static_cast<unsigned char>(trail)};
        char16_t u = iconvOne(cd, two, 2);
        if (u != 0xFFFF) t->pairs[(lead << 8) | trail] = u;
      }
    }
  }
  iconv_close(cd);
  return t;
}

// The lock is held while a table is built, so two threads asking for the same page build it once.
// The reference stays valid after the lock is released: entries are never removed, and growth of
// the vector moves the pointers, not the tables.
CodePageTable& tableFor(int codePage) {
  static std::mutex mutex;
  static std::vector<std::pair<int, std::unique_ptr<CodePageTable>>> tables;
  std::lock_guard lock(mutex);
  for (auto& [cp, t] : tables)
    if (cp == codePage) return *t;
  tables.emplace_back(codePage, buildTable(codePage));
  return *tables.back().second;
}

}  // namespace

void appendUtf8AsUtf16(std::string_view bytes, std::u16string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::size_t start = out.size();
  out.resize(start + n);  // UTF-16 never needs more units than UTF-8 has bytes
  char16_t* o = out.data() + start;
  std::size_t i = 0;
  while (i < n) {
    // ASCII run: the common case, copied eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t w;
      __builtin_memcpy(&w, p + i, 8);
      // The mask picks the top bit of each of the eight bytes; any bit set means a byte of 80 or
      // above, which the slower path below must handle.
      if (w & 0x8080808080808080ULL) break;
      for (int k = 0; k < 8; ++k) o[k] = p[i + k];
      o += 8;
      i += 8;
    }
    if (i >= n) break;
    // Reached for ASCII bytes just before a non-ASCII one and for a tail shorter than eight bytes.
    if (p[i] < 0x80) {
      *o++ = p[i++];
      continue;
    }
    char32_t cp = decodeUtf8At(p, n, i);
    if (cp < 0x10000) {
      *o++ = static_cast<char16_t>(cp);
    } else {
      // Above U+FFFF a surrogate pair is needed. U+1F600 leaves 0xF600, whose upper ten bits give
      // D83D and lower ten bits DE00.
      cp -= 0x10000;
      *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
}

std::size_t appendUtf8AsUtf16Partial(std::string_view bytes, std::u16string& out) {
  // A sequence takes at most three continuation bytes (80-BF) after its lead, and a
  // cut-off sequence decodes as the same one U+FFFD as a sequence stopped by a byte
  // that cannot continue it. So a cut before a byte that is no continuation byte
  // changes nothing, nor one after three continuation bytes in a row (or after
  // nothing but continuation bytes: the bytes start at a character boundary).
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::size_t cut = n;
  // Looks back over at most three bytes for the last one that is not a continuation byte and cuts
  // before it, even if its character is complete. For 41 E2 82 the cut is 1, so E2 82 waits for
  // the next piece; F0 9F 98 80 ends in three continuation bytes and is decoded whole.
  for (std::size_t i = n; i > (n >= 3 ? n - 3 : 0); --i) {
    if (p[i - 1] < 0x80 || p[i - 1] > 0xBF) {
      cut = i - 1;
      break;
    }
  }
  appendUtf8AsUtf16(bytes.substr(0, cut), out);
  return cut;
}

std::u16string utf8ToUtf16(std::string_view bytes) {
  std::u16string out;
  appendUtf8AsUtf16(bytes, out);
  return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // A high surrogate counts only together with a low one right after it. D83D DE00 gives 0x10000
    // + 0xF400 + 0x200 = U+1F600, and the extra step of i keeps the low half from being read
    // again.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacementChar;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

void appendUtf16Le(std::span<const std::uint8_t> bytes, std::u16string& out) {
  // An odd last byte is left out of the count, so the loop never reads past the end.
  std::size_t units = bytes.size() / 2;
  std::size_t start = out.size();
  out.resize(start + units);
  for (std::size_t k = 0; k < units; ++k)
    out[start + k] = static_cast<char16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
  if (bytes.size() % 2) out.push_back(kReplacementChar);
}

void appendUtf16Be(std::span<const std::uint8_t> bytes, std::u16string& out) {
  std::size_t units = bytes.size() / 2;
  std::size_t start = out.size();
  out.resize(start + units);
  for (std::size_t k = 0; k < units; ++k)
    out[start + k] = static_cast<char16_t>((bytes[2 * k] << 8) | bytes[2 * k + 1]);
  if (bytes.size() % 2) out.push_back(kReplacementChar);
}

namespace {

// Decodes bytes in a code page; unless last, stops before a lead byte that ends the
// bytes (its character depends on the byte after it). Returns the bytes decoded.
std::size_t decodeCodePageBytes(std::span<const std::uint8_t> bytes, int codePage, bool last,
                                std::u16string& out) {
  const std::string_view asChars(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (codePage == 65001) {
    if (!last) return appendUtf8AsUtf16Partial(asChars, out);
    appendUtf8AsUtf16(asChars, out);
    return bytes.size();
  }
  const CodePageTable& t = tableFor(codePage);
  std::size_t n = bytes.size();
  std::size_t start = out.size();
  // Each byte yields at most one unit, so this is enough room; the surplus is cut off at the end.
  out.resize(start + n);
  char16_t* o = out.data() + start;
  const std::uint8_t* p = bytes.data();
  std::size_t i = 0;
  while (i < n) {
    std::uint8_t b = p[i];
    // The table is consulted even for bytes below 80, so a page that maps one of them elsewhere
    // still decodes as it says.
    if (b < 0x80 && t.single[b] == b) {
      *o++ = b;
      ++i;
    } else if (t.isLead[b] && !t.pairs.empty()) {
      // The lead byte stays unread and the returned count excludes it, so the caller can put it in
      // front of the next piece.
      if (i + 1 == n && !last) break;
      if (i + 1 < n) {
        char16_t u = t.pairs[(b << 8) | p[i + 1]];
        if (u != kReplacementChar) {
          *o++ = u;
          i += 2;
          continue;
        }
      }
      *o++ = kReplacementChar;  // bad or cut-off pair: the trail byte is read again
      // Moves on by one byte only, so D6 20 in code page 936 gives U+FFFD and then the space.
      ++i;
    } else {
      *o++ = t.single[b];
      ++i;
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return i;
}

}  // namespace

void appendCodePage(std::span<const std::uint8_t> bytes, int codePage, std::u16string& out) {
  // With last set, all bytes are consumed, so the returned count carries no news.
  decodeCodePageBytes(bytes, codePage, true, out);
}

std::size_t appendCodePagePartial(std::span<const std::uint8_t> bytes, int codePage,
                                  std::u16string& out) {
  return decodeCodePageBytes(bytes, codePage, false, out);
}

std::size_t appendDecoded(std::span<const std::uint8_t> bytes, TextEncoding encoding, int codePage,
                          bool last, std::u16string& out) {
  switch (encoding) {
    case TextEncoding::kUtf8: {
      std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      if (!last) return appendUtf8AsUtf16Partial(s, out);
      appendUtf8AsUtf16(s, out);
      return bytes.size();
    }
    case TextEncoding::kUtf16Le:
    case TextEncoding::kUtf16Be: {
      // Units do not depend on each other; only an odd last byte waits for its pair.
      std::size_t whole = last ? bytes.size() : bytes.size() & ~std::size_t{1};
      if (encoding == TextEncoding::kUtf16Le)
        appendUtf16Le(bytes.first(whole), out);
      else
        appendUtf16Be(bytes.first(whole), out);
      return whole;
    }
    case TextEncoding::kCodePage:
      return decodeCodePageBytes(bytes, codePage, last, out);
  }
  // Reached only for a value that is none of the enumerators.
  return 0;
}

std::u16string decodeCodePage(std::span<const std::uint8_t> bytes, int codePage) {
  std::u16string out;
  appendCodePage(bytes, codePage, out);
  return out;
}

char16_t upperCaseUnit(char16_t unit) {
  return upperTable()[unit];
}

namespace {

// Answers the two case questions from one pass over the upper-case table, so each later query is a
// single lookup.
struct CaseClasses {
  std::vector<bool> hasVariants = std::vector<bool>(0x10000, false);
  std::vector<bool> nonAsciiVariantOf = std::vector<bool>(0x10000, false);  // keyed by upper case
  CaseClasses() {
    const auto& up = upperTable();
    for (std::uint32_t u = 0; u < 0x10000; ++u) {
      // A unit that maps to itself adds nothing here; if it is the upper case of another unit,
      // that unit marks it.
      if (up[u] == u) continue;
      hasVariants[u] = true;
      hasVariants[up[u]] = true;
      // Recorded under the shared upper case: U+0131 maps to 'I', so both 'I' and 'i' are found to
      // have a non-ASCII variant.
      if (u >= 0x80) nonAsciiVariantOf[up[u]] = true;
    }
  }
};

const CaseClasses& caseClasses() {
  static const CaseClasses classes;
  return classes;
}

}  // namespace

bool isCaseless(char16_t unit) {
  return !caseClasses().hasVariants[unit];
}

bool hasOnlyAsciiCaseVariants(char16_t unit) {
  if (unit >= 0x80) return false;
  char16_t upper = upperCaseUnit(unit);
  // Units without variants, such as digits, also answer true, since they are their own upper case.
  return upper < 0x80 && !caseClasses().nonAsciiVariantOf[upper];
}

void upperCaseInPlace(std::u16string& text) {
  const auto& t = upperTable();
  for (char16_t& c : text) c = t[c];
}

}  // namespace lorvane

namespace lorvane {

// On false, out may hold the bytes of the characters before the failing one, so use it only after
// true. Empty text succeeds with empty out.
bool encodeUniqueInCodePage(std::u16string_view text, int codePage, std::string& out) {
  out.clear();
  if (codePage == 65001) return false;
  CodePageTable& t = tableFor(codePage);
  // Runs outside the lock in tableFor; call_once makes other threads wait until the inverse is
  // complete.
  std::call_once(t.inverseOnce, [&] { t.buildInverse(); });
  for (char16_t c : text) {
    const CodePageTable::Encoding& e = t.inverse[c];
    if (e.count != 1 || c == kReplacementChar) return false;
    // The lead byte goes first, as in a file: 0xD6D0 is written as D6 D0.
    if (e.length == 2) out.push_back(static_cast<char>(e.bytes >> 8));
    out.push_back(static_cast<char>(e.bytes & 0xFF));
  }
  return true;
}

std::string textFileToUtf8(const std::string& bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  const std::span<const std::uint8_t> all(p, n);
  if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return bytes.substr(3);
  std::u16string wide;
  if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
    appendUtf16Le(all.subspan(2), wide);
    return utf16ToUtf8(wide);
  }
  if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
    appendUtf16Be(all.subspan(2), wide);
    return utf16ToUtf8(wide);
  }
  // This test must come before the code page fallback, which accepts any bytes and would turn
  // valid UTF-8 into other characters.
  if (isValidUtf8(bytes)) return bytes;
  return utf16ToUtf8(decodeCodePage(all, kAnsiCodePage));
}

std::size_t utf8SequenceLength(std::string_view bytes, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = at;
  // On malformed input i still moves forward, so the returned code point, not the distance, tells
  // failure. The length check that follows comes first so that the bytes after at are read only
  // when three were consumed.
  char32_t cp = decodeUtf8At(p, bytes.size(), i);
  // A real U+FFFD is EF BF BD; anything else that decoded to it was malformed.
  if (cp == kReplacementChar &&
      !(i - at == 3 && p[at] == 0xEF && p[at + 1] == 0xBF && p[at + 2] == 0xBD))
    return 0;
  return i - at;
}

bool isValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size(), i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    std::size_t before = i;
    // Always advances i by at least one byte, so the loop ends on any input.
    char32_t cp = decodeUtf8At(p, n, i);
    if (cp == kReplacementChar) {
      // A real U+FFFD is EF BF BD; anything else that decoded to it was malformed.
      if (!(i - before == 3 && p[before] == 0xEF && p[before + 1] == 0xBF && p[before + 2] == 0xBD))
        return false;
    }
  }
  return true;
}

}  // namespace lorvane
