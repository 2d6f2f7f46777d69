#include "matchers/text_matcher.h"

#include <cstring>
#include <exception>
#include <vector>

#include "matchers/failure_log.h"
#include "matchers/failure_messages.h"
#include "matchers/shared_flags.h"
#include "platform/byte_search.h"
#include "platform/delimited_list.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"

namespace lorvane {
namespace {

enum class Encoding { Utf8, Utf16Le, Utf16Be, Ansi };

struct Decision {
  Encoding encoding;
  std::size_t skip;  // byte-order mark bytes to skip
};

Decision chooseEncoding(const std::string& bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t n = bytes.size();
  if (n >= 2) {
    if (p[0] == 0xEF && p[1] == 0xBB) return {Encoding::Utf8, (n >= 3 && p[2] == 0xBF) ? 3u : 0u};
    if (p[0] == 0xFE && p[1] == 0xFF) return {Encoding::Utf16Be, 2};
    if (p[0] == 0xFF && p[1] == 0xFE) return {Encoding::Utf16Le, 2};
  }
  return {isutf8(p, static_cast<std::int64_t>(n)) ? Encoding::Utf8 : Encoding::Ansi, 0};
}

void decode(const std::string& bytes, Decision d, std::u16string& out) {
  out.clear();
  std::span<const std::uint8_t> body(reinterpret_cast<const std::uint8_t*>(bytes.data()) + d.skip,
                                     bytes.size() - d.skip);
  switch (d.encoding) {
    case Encoding::Utf8:
      appendUtf8AsUtf16(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()),
                        out);
      break;
    case Encoding::Utf16Le: appendUtf16Le(body, out); break;
    case Encoding::Utf16Be: appendUtf16Be(body, out); break;
    case Encoding::Ansi: appendCodePage(body, kAnsiCodePage, out); break;
  }
}

// Lines split at CR LF, lone CR and lone LF, joined again with CR LF after each.
void normaliseLineEnds(const std::u16string& in, std::u16string& out) {
  out.clear();
  out.reserve(in.size() + in.size() / 16 + 2);
  std::size_t i = 0, n = in.size();
  while (i < n) {
    char16_t c = in[i];
    if (c == u'\r') {
      out += u"\r\n";
      i += (i + 1 < n && in[i + 1] == u'\n') ? 2 : 1;
    } else if (c == u'\n') {
      out += u"\r\n";
      ++i;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  if (n > 0 && in[n - 1] != u'\r' && in[n - 1] != u'\n') out += u"\r\n";
}

// Position-aligned search of a UTF-16 needle in a UTF-16 haystack, via the C
// library's memmem over bytes; a hit at an odd byte offset is skipped.
bool containsUnits(std::u16string_view hay, std::u16string_view needle) {
  if (needle.empty() || needle.size() > hay.size()) return false;
  const char* base = reinterpret_cast<const char*>(hay.data());
  std::size_t hayBytes = hay.size() * 2;
  std::size_t needleBytes = needle.size() * 2;
  std::size_t from = 0;
  while (from + needleBytes <= hayBytes) {
    const void* hit = memmem(base + from, hayBytes - from, needle.data(), needleBytes);
    if (!hit) return false;
    std::size_t off = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
    if (off % 2 == 0) return true;
    from = off + 1;
  }
  return false;
}

bool hasLineBreak(const std::u16string& s) {
  return s.find_first_of(u"\r\n") != std::u16string::npos;
}

// A text that can be looked for in raw UTF-8 bytes with the same answer as in the
// decoded units: well-formed UTF-16 (no lone surrogate) without U+FFFD, CR or LF.
bool byteSearchable(const std::u16string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c == kReplacementChar || c == u'\r' || c == u'\n') return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// Per-thread buffers: a run reads thousands of files, and reusing the capacity
// keeps the allocator and page faults out of the hot loop.
struct Buffers {
  std::string bytes;
  std::string folded;  // ASCII-lower-cased bytes, for case-blind prefiltering
  std::u16string decoded;
  std::u16string scratch;
};
Buffers& buffers() {
  thread_local Buffers b;
  return b;
}

void releaseIfHuge(Buffers& b) {
  constexpr std::size_t kKeep = 64u << 20;
  if (b.bytes.capacity() > kKeep) std::string().swap(b.bytes);
  if (b.folded.capacity() > kKeep) std::string().swap(b.folded);
  if (b.decoded.capacity() > kKeep / 2) std::u16string().swap(b.decoded);
  if (b.scratch.capacity() > kKeep / 2) std::u16string().swap(b.scratch);
}

// Searches the decoded content (after normalising line ends when a text spans one,
// and upper-casing both sides without match case).
bool searchDecoded(Buffers& b, Decision d, const std::vector<const std::u16string*>& wanted,
                   bool matchCase) {
  decode(b.bytes, d, b.decoded);
  const std::u16string* content = &b.decoded;
  bool anyLineBreak = false;
  for (const auto* t : wanted) anyLineBreak = anyLineBreak || hasLineBreak(*t);
  if (anyLineBreak) {
    // Only a text that spans a line end can see the CR LF normalisation.
    normaliseLineEnds(b.decoded, b.scratch);
    content = &b.scratch;
  }
  if (!matchCase) {
    if (content != &b.scratch) b.scratch = b.decoded;
    upperCaseInPlace(b.scratch);
    content = &b.scratch;
  }
  for (const auto* t : wanted) {
    if (matchCase) {
      if (containsUnits(*content, *t)) return true;
    } else {
      std::u16string upper = *t;
      upperCaseInPlace(upper);
      if (containsUnits(*content, upper)) return true;
    }
  }
  return false;
}

bool containsBytes(const std::string& hay, std::size_t from, const std::string& needle) {
  return findBytes(hay, needle, from) != std::string_view::npos;
}

// A necessary condition for finding a text, checked on the raw bytes before any
// decoding: where it fails, the text is in no decoding of the file.
class Prefilter {
 public:
  Prefilter(const std::u16string& text, bool matchCase) {
    if (hasLineBreak(text)) {  // line ends change in decoding: no byte form to look for
      unfiltered_ = true;
      return;
    }
    std::u16string_view exact = text;
    if (!matchCase) {
      // Without match case: a text whose letters vary only within ASCII must occur
      // in the ASCII-folded bytes; otherwise its longest run of caseless characters
      // (CJK, digits, ...) must occur verbatim.
      bool asciiFoldable = true;
      for (char16_t c : text) asciiFoldable = asciiFoldable && hasOnlyAsciiCaseVariants(c);
      if (asciiFoldable) {
        for (char16_t c : text) folded_.push_back(static_cast<char>(asciiLower(c)));
        return;
      }
      exact = longestCaselessRun(text);
      if (exact.empty()) {
        unfiltered_ = true;
        return;
      }
    }
    if (!byteSearchable(std::u16string(exact))) {
      unfiltered_ = true;
      return;
    }
    utf8_ = utf16ToUtf8(exact);
    std::string codePageBytes;
    if (!encodeUniqueInCodePage(exact, kAnsiCodePage, codePageBytes))
      unfiltered_ = true;
    else if (codePageBytes != utf8_)
      codePage_ = std::move(codePageBytes);
  }

  // Whether the text may occur in a file of these bytes; foldedBytes is an
  // ASCII-lower-cased copy, made on first need.
  bool mayOccur(const std::string& bytes, std::string& foldedBytes, bool& folded) const {
    if (unfiltered_) return true;
    if (!folded_.empty()) {
      if (!folded) {
        foldedBytes.resize(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
          unsigned char c = static_cast<unsigned char>(bytes[i]);
          foldedBytes[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
        folded = true;
      }
      return findBytes(foldedBytes, folded_) != std::string_view::npos;
    }
    return findBytes(bytes, utf8_) != std::string_view::npos ||
           (!codePage_.empty() && findBytes(bytes, codePage_) != std::string_view::npos);
  }

 private:
  static char16_t asciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + 32 : c; }

  static std::u16string_view longestCaselessRun(std::u16string_view t) {
    std::size_t bestStart = 0, bestLen = 0, start = 0;
    for (std::size_t i = 0; i <= t.size(); ++i) {
      if (i == t.size() || !isCaseless(t[i])) {
        std::size_t b = start, e = i;
        // Never cut a surrogate pair.
        if (b < e && t[b] >= 0xDC00 && t[b] <= 0xDFFF) ++b;
        if (e > b && t[e - 1] >= 0xD800 && t[e - 1] <= 0xDBFF) --e;
        if (e > b && e - b > bestLen) {
          bestStart = b;
          bestLen = e - b;
        }
        start = i + 1;
      }
    }
    return t.substr(bestStart, bestLen);
  }

  bool unfiltered_ = false;
  std::string utf8_, codePage_, folded_;
};

bool searchFile(const std::string& path, const std::vector<std::u16string>& texts,
                bool matchCase) {
  std::vector<const std::u16string*> wanted;
  for (const auto& t : texts)
    if (!t.empty()) wanted.push_back(&t);
  if (wanted.empty()) return false;

  Buffers& b = buffers();
  if (!readWholeFile(path, b.bytes)) return false;
  if (b.bytes.empty()) return false;

  const auto* p = reinterpret_cast<const std::uint8_t*>(b.bytes.data());
  bool utf16Mark = b.bytes.size() >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) ||
                                           (p[0] == 0xFF && p[1] == 0xFE));
  if (!utf16Mark) {
    // Before the whole-file UTF-8 test and any decoding: most files hold none of the
    // texts in any form, and then the answer is "not found" whatever their encoding.
    bool candidate = false, folded = false;
    for (const auto* t : wanted) {
      if (Prefilter(*t, matchCase).mayOccur(b.bytes, b.folded, folded)) {
        candidate = true;
        break;
      }
    }
    if (!candidate) return false;
  }

  bool byteSearch = matchCase;
  for (const auto* t : wanted) byteSearch = byteSearch && byteSearchable(*t);
  Decision d = chooseEncoding(b.bytes);
  if (!byteSearch || d.encoding != Encoding::Utf8) return searchDecoded(b, d, wanted, matchCase);
  // With match case, UTF-8 is searched in its raw bytes: UTF-8 is self-synchronising,
  // so a well-formed text's bytes occur in the file exactly where its units occur in
  // the decoded content.
  for (const auto* t : wanted)
    if (containsBytes(b.bytes, d.skip, utf16ToUtf8(*t))) return true;
  return false;
}

}  // namespace

bool isutf8(const std::uint8_t* p, std::int64_t length) {
  std::int64_t i = 0;
  while (i < length) {
    while (i + 8 <= length) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (w & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= length) break;
    std::uint8_t b = p[i];
    if (b < 0x80) {
      ++i;
    } else if (b <= 0xBF) {
      return false;
    } else if (b <= 0xDF) {
      if (i >= length - 1) return true;
      if ((p[i + 1] & 0xC0) != 0x80) return false;
      i += 2;
    } else if (b <= 0xEF) {
      if (i >= length - 2) return true;
      if ((p[i + 1] & 0xC0) != 0x80 || (p[i + 2] & 0xC0) != 0x80) return false;
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

std::u16string readtxtfile(const std::string& path) {
  try {
    std::string bytes;
    if (!readWholeFile(path, bytes)) return {};
    std::u16string decoded, content;
    decode(bytes, chooseEncoding(bytes), decoded);
    normaliseLineEnds(decoded, content);
    return content;
  } catch (...) {
    return {};
  }
}

bool findinbuffer(std::u16string_view content, std::u16string_view text, bool matchCase) {
  if (content.empty() || text.empty() || text.size() > content.size()) return false;
  if (matchCase) return containsUnits(content, text);
  std::u16string c(content), t(text);
  upperCaseInPlace(c);
  upperCaseInPlace(t);
  return containsUnits(c, t);
}

bool findintxt(const std::string& path, const std::u16string& texts) {
  const bool matchCase = matchCaseFlag.load();
  try {
    bool found = searchFile(path, splitDelimited(texts, u','), matchCase);
    releaseIfHuge(buffers());
    return found;
  } catch (const std::bad_alloc&) {
    // Out of memory while reading counts as an unreadable file: searched as empty.
    Buffers& b = buffers();
    std::string().swap(b.bytes);
    std::string().swap(b.folded);
    std::u16string().swap(b.decoded);
    std::u16string().swap(b.scratch);
    return false;
  } catch (const std::exception& e) {
    failureLog().add(failure_messages::kText, e.what(), path);
    return false;
  }
}

}  // namespace lorvane
