#include "matchers/text_matcher.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "matchers/failure_log.h"
#include "matchers/failure_messages.h"
#include "matchers/shared_flags.h"
#include "package/package_messages.h"
#include "platform/byte_search.h"
#include "platform/delimited_list.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"

namespace lorvane {
namespace {

// A file that cannot be opened or read; the message is the system's reason.
class TextFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file whose reading took longer than the time limit.
class TextFileTimedOut : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads of a file opened once: never past the size it had when opened (a file that
// grows while it is read would otherwise be read for as long as it grows), and, with
// a time limit, not after the deadline.
class BoundedReader {
 public:
  BoundedReader(const InputFile& file, std::chrono::milliseconds timeLimit)
      : file_(file), limited_(timeLimit.count() >= 0) {
    if (limited_) deadline_ = std::chrono::steady_clock::now() + timeLimit;
  }
  std::size_t operator()(std::uint64_t offset, char* into, std::size_t n) {
    if (limited_ && std::chrono::steady_clock::now() >= deadline_)
      throw TextFileTimedOut("the file took longer than the time limit to read");
    if (offset >= file_.size()) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, file_.size() - offset));
    std::int64_t got = file_.readAt(offset, into, n, error_);
    if (got < 0) throw TextFileError(error_);
    return static_cast<std::size_t>(got);
  }

 private:
  const InputFile& file_;
  bool limited_;
  std::chrono::steady_clock::time_point deadline_;
  std::string error_;
};

// How a file is decoded: a byte-order mark decides, else UTF-8 when the whole file
// passes isutf8, else the ANSI code page.
struct Decision {
  TextEncoding encoding;
  std::size_t skip;  // byte-order mark bytes to skip
};

// What a byte-order mark decides on its own (by the first two bytes; the third only
// tells how much to skip); nothing for a file without one.
std::optional<Decision> markDecision(std::string_view head) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(head.data());
  std::size_t n = head.size();
  if (n >= 2) {
    if (p[0] == 0xEF && p[1] == 0xBB)
      return Decision{TextEncoding::kUtf8, (n >= 3 && p[2] == 0xBF) ? 3u : 0u};
    if (p[0] == 0xFE && p[1] == 0xFF) return Decision{TextEncoding::kUtf16Be, 2};
    if (p[0] == 0xFF && p[1] == 0xFE) return Decision{TextEncoding::kUtf16Le, 2};
  }
  return std::nullopt;
}

// The second byte of a four-byte sequence after its lead: F0 starts U+10000 on, F4
// ends at U+10FFFF, F5 and above start nothing.
bool fourByteSecond(std::uint8_t lead, std::uint8_t second) {
  if (lead == 0xF0) return second >= 0x90 && second <= 0xBF;
  if (lead == 0xF4) return second >= 0x80 && second <= 0x8F;
  return lead < 0xF5 && (second & 0xC0) == 0x80;
}

// The lenient scan of isutf8 over bytes: npos when they are not UTF-8, else the offset
// of a sequence cut off by their end (their size when there is none).
constexpr std::size_t kNotUtf8 = std::string_view::npos;
std::size_t scanUtf8(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (w & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    std::uint8_t b = p[i];
    if (b < 0x80) {
      ++i;
    } else if (b <= 0xBF) {
      return kNotUtf8;
    } else if (b <= 0xDF) {
      if (i + 1 >= n) return i;
      if ((p[i + 1] & 0xC0) != 0x80) return kNotUtf8;
      i += 2;
    } else if (b <= 0xEF) {
      if (i + 2 >= n) return i;
      if ((p[i + 1] & 0xC0) != 0x80 || (p[i + 2] & 0xC0) != 0x80) return kNotUtf8;
      i += 3;
    } else if (b <= 0xF4) {
      // A character beyond U+FFFF (an emoji, a rare CJK ideograph): well-formed only.
      if (i + 3 >= n) return i;
      if (!fourByteSecond(b, p[i + 1]) || (p[i + 2] & 0xC0) != 0x80 || (p[i + 3] & 0xC0) != 0x80)
        return kNotUtf8;
      i += 4;
    } else {
      return kNotUtf8;
    }
  }
  return n;
}

Decision chooseEncoding(std::string_view bytes) {
  if (auto d = markDecision(bytes)) return *d;
  bool utf8 =
      scanUtf8(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) != kNotUtf8;
  return {utf8 ? TextEncoding::kUtf8 : TextEncoding::kCodePage, 0};
}

// isutf8 over a file that arrives in pieces: a sequence cut by the end of a piece is
// held until the next piece completes it, and accepted when the file ends first.
class Utf8Test {
 public:
  void feed(std::string_view piece) {
    if (failed_) return;
    const auto* p = reinterpret_cast<const std::uint8_t*>(piece.data());
    std::size_t n = piece.size();
    if (held_ > 0) {
      while (held_ < need_ && held_ < sizeof sequence_ && n > 0) {
        sequence_[held_++] = *p++;
        --n;
      }
      if (held_ < need_) return;
      for (std::size_t k = 1; k < need_; ++k)
        if ((sequence_[k] & 0xC0) != 0x80) failed_ = true;
      if (need_ == 4 && !fourByteSecond(sequence_[0], sequence_[1])) failed_ = true;
      held_ = 0;
      if (failed_) return;
    }
    std::size_t cut = scanUtf8(p, n);
    if (cut == kNotUtf8) {
      failed_ = true;
    } else if (cut < n) {
      need_ = p[cut] <= 0xDF ? 2 : p[cut] <= 0xEF ? 3 : 4;
      held_ = n - cut;  // at most three bytes
      std::memcpy(sequence_, p + cut, held_);
    }
  }
  bool failed() const { return failed_; }

 private:
  bool failed_ = false;
  std::uint8_t sequence_[4] = {};
  std::size_t held_ = 0, need_ = 0;
};

std::span<const std::uint8_t> asBytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Lines split at CR LF, lone CR and lone LF, joined again with CR LF after each (the
// last line included), over content that may arrive in pieces: a CR at the end of
// one piece swallows an LF at the start of the next.
class LineEnds {
 public:
  void feed(std::u16string_view in, std::u16string& out) {
    out.reserve(out.size() + in.size() + in.size() / 16 + 2);
    for (char16_t c : in) {
      if (c == u'\r') {
        out += u"\r\n";
        afterCr_ = true;
      } else if (c == u'\n') {
        if (!afterCr_) out += u"\r\n";
        afterCr_ = false;
      } else {
        out.push_back(c);
        afterCr_ = false;
      }
    }
    if (!in.empty()) last_ = in.back();
  }
  // After the last piece: a last line without its end gets one.
  void finish(std::u16string& out) const {
    if (last_ && *last_ != u'\r' && *last_ != u'\n') out += u"\r\n";
  }

 private:
  bool afterCr_ = false;
  std::optional<char16_t> last_;
};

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

bool occurs(std::u16string_view hay, std::u16string_view needle) {
  return containsUnits(hay, needle);
}

// Looks for any of its needles in content that may arrive in pieces, matches across
// the ends of pieces included: the last (longest needle - 1) elements seen are kept
// and searched again together with the start of the next piece.
template <typename Char>
class PieceFinder {
 public:
  using View = std::basic_string_view<Char>;

  void add(std::basic_string<Char> needle) {
    if (needle.empty()) return;
    keep_ = std::max(keep_, needle.size() - 1);
    needles_.push_back(std::move(needle));
  }
  bool empty() const { return needles_.empty(); }
  bool found() const { return found_; }

  // Searches the next piece; true once a needle has been seen. No needle may be
  // added after the first piece.
  bool feed(View piece) {
    if (found_ || needles_.empty()) return found_;
    if constexpr (std::is_same_v<Char, char>) {
      // The searchers view needles_: built here, and again after a copy or move.
      if (searchersFor_ != this) {
        searchers_.clear();
        for (const auto& n : needles_) searchers_.emplace_back(n);
        searchersFor_ = this;
      }
    }
    if (!tail_.empty()) {
      seam_.assign(tail_);
      seam_.append(piece.substr(0, std::min(piece.size(), keep_)));
      if (search(seam_)) return found_ = true;
    }
    if (search(piece)) return found_ = true;
    if (piece.size() >= keep_) {
      tail_.assign(piece.substr(piece.size() - keep_));
    } else {
      tail_.append(piece);
      if (tail_.size() > keep_) tail_.erase(0, tail_.size() - keep_);
    }
    return false;
  }

 private:
  bool search(View hay) const {
    if constexpr (std::is_same_v<Char, char>) {
      for (const ByteSearcher& s : searchers_)
        if (s.find(hay) != std::string_view::npos) return true;
    } else {
      for (const auto& n : needles_)
        if (occurs(hay, n)) return true;
    }
    return false;
  }

  std::vector<std::basic_string<Char>> needles_;
  // Byte needles prepared once, over needles_ (which no longer changes by then).
  std::vector<ByteSearcher> searchers_;
  const PieceFinder* searchersFor_ = nullptr;  // the object whose needles_ they view
  std::size_t keep_ = 0;
  std::basic_string<Char> tail_, seam_;
  bool found_ = false;
};

bool hasLineBreak(std::u16string_view s) {
  return s.find_first_of(u"\r\n") != std::u16string_view::npos;
}

// A text that can be looked for in raw UTF-8 bytes with the same answer as in the
// decoded units: well-formed UTF-16 (no lone surrogate) without U+FFFD, CR or LF.
bool byteSearchable(std::u16string_view s) {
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

// The texts of one call, and how they can be looked for.
struct Texts {
  Texts(const std::vector<std::u16string>& list, bool matchCaseFlag) : matchCase(matchCaseFlag) {
    for (const auto& t : list)
      if (!t.empty()) wanted.push_back(t);
    byteSearch = matchCase;
    for (const auto& t : wanted) {
      lineBreaks = lineBreaks || hasLineBreak(t);
      byteSearch = byteSearch && byteSearchable(t);
    }
  }
  std::vector<std::u16string> wanted;  // the non-empty texts
  bool matchCase;
  bool lineBreaks = false;  // a text spans a line end: lines must be normalised
  // With match case, every text can be looked for in raw UTF-8 bytes: UTF-8 is
  // self-synchronising, so a well-formed text's bytes occur in the file exactly where
  // its units occur in the decoded content.
  bool byteSearch = false;
};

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

// Room for n elements without the doubling by which a string grows: a buffer that is
// too small is dropped first.
template <typename String>
void reserveExactly(String& s, std::size_t n) {
  if (s.capacity() >= n) return;
  String().swap(s);
  s.reserve(n);
}

void releaseAll(Buffers& b) {
  std::string().swap(b.bytes);
  std::string().swap(b.folded);
  std::u16string().swap(b.decoded);
  std::u16string().swap(b.scratch);
}

// A necessary condition for finding any of the texts, checked on the raw bytes before
// any decoding: where it fails, no text is in any decoding of the file.
class Prefilter {
 public:
  explicit Prefilter(const Texts& texts) {
    for (const auto& t : texts.wanted) addText(t, texts.matchCase);
  }

  // The next bytes of the file (the byte-order mark included); true once a text may
  // occur. folded is scratch for an ASCII-lower-cased copy, made where needed.
  bool feed(std::string_view bytes, std::string& folded) {
    if (mayOccur_) return true;
    if (raw_.feed(bytes)) return mayOccur_ = true;
    if (!asciiFolded_.empty()) {
      folded.resize(bytes.size());
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        folded[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      }
      if (asciiFolded_.feed(folded)) return mayOccur_ = true;
    }
    return false;
  }
  bool mayOccur() const { return mayOccur_; }

 private:
  void addText(const std::u16string& text, bool matchCase) {
    if (hasLineBreak(text)) {  // line ends change in decoding: no byte form to look for
      mayOccur_ = true;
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
        std::string folded;
        for (char16_t c : text) folded.push_back(static_cast<char>(asciiLower(c)));
        asciiFolded_.add(std::move(folded));
        return;
      }
      exact = longestCaselessRun(text);
      if (exact.empty()) {
        mayOccur_ = true;
        return;
      }
    }
    if (!byteSearchable(exact)) {
      mayOccur_ = true;
      return;
    }
    std::string utf8 = utf16ToUtf8(exact);
    std::string codePageBytes;
    if (!encodeUniqueInCodePage(exact, kAnsiCodePage, codePageBytes)) {
      mayOccur_ = true;
      return;
    }
    raw_.add(utf8);
    if (codePageBytes != utf8) raw_.add(std::move(codePageBytes));
  }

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

  bool mayOccur_ = false;          // a text has no byte form to look for, or one was seen
  PieceFinder<char> raw_;          // UTF-8 and code-page forms, verbatim
  PieceFinder<char> asciiFolded_;  // ASCII-lower-cased texts, in ASCII-folded bytes
};

// The texts' UTF-8 bytes, looked for in the file's bytes after a byte-order mark.
PieceFinder<char> utf8Finder(const Texts& texts) {
  PieceFinder<char> f;
  for (const auto& t : texts.wanted) f.add(utf16ToUtf8(t));
  return f;
}

// The decoded content searched for the texts, piece by piece: lines normalised when a
// text spans a line end, both sides upper-cased without match case.
class ContentSearch {
 public:
  ContentSearch(const Texts& texts, TextEncoding encoding)
      : encoding_(encoding), matchCase_(texts.matchCase), lineBreaks_(texts.lineBreaks) {
    for (std::u16string t : texts.wanted) {
      if (!matchCase_) upperCaseInPlace(t);
      finder_.add(std::move(t));
    }
  }

  // The next bytes of the file (after its byte-order mark); last for the final ones.
  // Sets consumed to the bytes decoded (all of them when last); true once found.
  bool feed(std::span<const std::uint8_t> bytes, bool last, Buffers& b, std::size_t& consumed) {
    b.decoded.clear();
    consumed = appendDecoded(bytes, encoding_, kAnsiCodePage, last, b.decoded);
    std::u16string* content = &b.decoded;
    if (lineBreaks_) {
      // Only a text that spans a line end can see the CR LF normalisation.
      b.scratch.clear();
      lines_.feed(b.decoded, b.scratch);
      if (last) lines_.finish(b.scratch);
      content = &b.scratch;
    }
    if (!matchCase_) upperCaseInPlace(*content);
    return finder_.feed(*content);
  }

 private:
  TextEncoding encoding_;
  bool matchCase_;
  bool lineBreaks_;
  LineEnds lines_;
  PieceFinder<char16_t> finder_;
};

// A file held whole in b.bytes.
bool searchWhole(Buffers& b, const Texts& texts) {
  const std::string& bytes = b.bytes;
  if (bytes.empty()) return false;
  std::optional<Decision> mark = markDecision(bytes);
  if (!mark || mark->encoding == TextEncoding::kUtf8) {
    // Before the whole-file UTF-8 test and any decoding: most files hold none of the
    // texts in any form, and then the answer is "not found" whatever their encoding.
    Prefilter prefilter(texts);
    if (!prefilter.feed(bytes, b.folded)) return false;
  }
  Decision d = chooseEncoding(bytes);
  std::string_view body = std::string_view(bytes).substr(d.skip);
  if (texts.byteSearch && d.encoding == TextEncoding::kUtf8) return utf8Finder(texts).feed(body);
  ContentSearch search(texts, d.encoding);
  reserveExactly(b.decoded, body.size());
  std::size_t consumed = 0;
  return search.feed(asBytes(body), true, b, consumed);
}

// A file too large to hold whole: the steps of searchWhole over pieces, each step a
// pass over the file that the next one needs only when the answer is still open.
bool searchInPieces(const InputFile& file, Buffers& b, const Texts& texts, std::size_t pieceBytes,
                    std::chrono::milliseconds timeLimit) {
  BoundedReader read(file, timeLimit);
  char head[3];
  std::size_t headBytes = read(0, head, sizeof head);
  if (headBytes == 0) return false;
  std::optional<Decision> mark = markDecision(std::string_view(head, headBytes));
  const std::size_t skip = mark ? mark->skip : 0;
  // Room for the bytes a decoder leaves for the next piece (three at most).
  constexpr std::size_t kCarry = 4;
  reserveExactly(b.bytes, pieceBytes + kCarry);
  b.bytes.resize(pieceBytes + kCarry);
  reserveExactly(b.folded, pieceBytes);
  reserveExactly(b.decoded, pieceBytes + kCarry);
  if (texts.lineBreaks) reserveExactly(b.scratch, pieceBytes + pieceBytes / 16 + kCarry + 2);

  TextEncoding encoding = mark ? mark->encoding : TextEncoding::kUtf8;
  if (encoding == TextEncoding::kUtf8) {
    // First the prefilter alone: most files hold none of the texts in any form, and
    // then the answer is "not found" after one cheap pass, whatever their encoding.
    Prefilter prefilter(texts);
    for (std::uint64_t offset = 0; !prefilter.mayOccur();) {
      std::size_t got = read(offset, b.bytes.data(), pieceBytes);
      prefilter.feed(std::string_view(b.bytes.data(), got), b.folded);
      offset += got;
      if (got < pieceBytes) break;
    }
    if (!prefilter.mayOccur()) return false;
    // Then the UTF-8 test over the whole file (without a mark) and, with match case,
    // the search in the raw UTF-8 bytes, which answers for a UTF-8 file.
    if (!mark || texts.byteSearch) {
      Utf8Test utf8;
      PieceFinder<char> raw = texts.byteSearch ? utf8Finder(texts) : PieceFinder<char>();
      for (std::uint64_t offset = 0;;) {
        std::size_t got = read(offset, b.bytes.data(), pieceBytes);
        std::string_view piece(b.bytes.data(), got);
        if (!mark) utf8.feed(piece);
        if (offset < skip) piece.remove_prefix(std::min<std::size_t>(skip - offset, got));
        raw.feed(piece);
        offset += got;
        // Done early once the encoding is known to be the code page, or is UTF-8 by
        // its mark with the text found.
        if (got < pieceBytes || utf8.failed() || (mark && raw.found())) break;
      }
      if (utf8.failed()) encoding = TextEncoding::kCodePage;
      if (texts.byteSearch && encoding == TextEncoding::kUtf8) return raw.found();
    }
  }

  ContentSearch search(texts, encoding);
  std::size_t carried = 0;
  for (std::uint64_t offset = skip;;) {
    std::size_t got = read(offset, b.bytes.data() + carried, pieceBytes);
    offset += got;
    bool last = got < pieceBytes;
    std::span<const std::uint8_t> input = asBytes(std::string_view(b.bytes.data(), carried + got));
    std::size_t consumed = 0;
    if (search.feed(input, last, b, consumed)) return true;
    if (last) return false;
    carried = input.size() - consumed;
    std::memmove(b.bytes.data(), b.bytes.data() + consumed, carried);
  }
}

// What a file that cannot be opened gives.
enum class OpenFailure {
  kReport,        // a failure entry with the system's reason
  kSkipNonFiles,  // silence when it is no longer there or is no regular file
};

bool searchFile(const std::string& path, const std::vector<std::u16string>& list, bool matchCase,
                const TextFileLimits& limits, OpenFailure onOpenFailure) {
  Texts texts(list, matchCase);
  if (texts.wanted.empty()) return false;
  InputFile file;
  std::string error;
  if (!file.open(path, error)) {
    // Only here, on the rare failure, does a second look tell a file that vanished
    // (or a pipe) from one that exists and cannot be read.
    if (onOpenFailure == OpenFailure::kSkipNonFiles && !isRegularFile(path)) return false;
    throw TextFileError(error);
  }
  Buffers& b = buffers();
  if (file.size() <= limits.wholeFileBytes) {
    // Exactly the bytes it had when opened (fewer when it has shrunk since).
    b.bytes.resize(static_cast<std::size_t>(file.size()));
    std::int64_t got = file.readAt(0, b.bytes.data(), b.bytes.size(), error);
    if (got < 0) throw TextFileError(error);
    b.bytes.resize(static_cast<std::size_t>(got));
    return searchWhole(b, texts);
  }
  // A file too large to hold whole is rare: its buffers go back at once.
  struct Release {
    Buffers& b;
    ~Release() { releaseAll(b); }
  } release{b};
  return searchInPieces(file, b, texts, std::max<std::size_t>(limits.pieceBytes, 4),
                        limits.timeLimit);
}

}  // namespace

bool isutf8(const std::uint8_t* p, std::int64_t length) {
  if (length <= 0) return true;
  return scanUtf8(p, static_cast<std::size_t>(length)) != kNotUtf8;
}

std::u16string readtxtfile(const std::string& path) {
  try {
    std::string bytes;
    if (!readWholeFile(path, bytes)) return {};
    Decision d = chooseEncoding(bytes);
    std::u16string decoded, content;
    appendDecoded(asBytes(bytes).subspan(d.skip), d.encoding, kAnsiCodePage, true, decoded);
    LineEnds lines;
    lines.feed(decoded, content);
    lines.finish(content);
    return content;
  } catch (...) {
    return {};
  }
}

void decodeTextFile(const std::string& path, const TextFileLimits& limits,
                    const DecodedPieceSink& sink) {
  InputFile file;
  std::string error;
  if (!file.open(path, error)) throw TextFileError(error);
  BoundedReader read(file, limits.timeLimit);
  const std::size_t pieceBytes = std::max<std::size_t>(limits.pieceBytes, 4);
  char head[3];
  std::size_t headBytes = read(0, head, sizeof head);
  if (headBytes == 0) return;
  std::optional<Decision> mark = markDecision(std::string_view(head, headBytes));
  const std::size_t skip = mark ? mark->skip : 0;
  constexpr std::size_t kCarry = 4;  // bytes a decoder leaves for the next piece
  std::string bytes(pieceBytes + kCarry, '\0');
  // Without a mark, the encoding is UTF-8 only when the whole file passes the test.
  TextEncoding encoding = mark ? mark->encoding : TextEncoding::kUtf8;
  if (!mark) {
    Utf8Test utf8;
    for (std::uint64_t offset = 0;;) {
      std::size_t got = read(offset, bytes.data(), pieceBytes);
      utf8.feed(std::string_view(bytes.data(), got));
      offset += got;
      if (got < pieceBytes || utf8.failed()) break;
    }
    if (utf8.failed()) encoding = TextEncoding::kCodePage;
  }
  LineEnds lines;
  std::u16string decoded, content;
  std::size_t carried = 0;
  for (std::uint64_t offset = skip;;) {
    std::size_t got = read(offset, bytes.data() + carried, pieceBytes);
    offset += got;
    const bool last = got < pieceBytes;
    std::span<const std::uint8_t> input = asBytes(std::string_view(bytes.data(), carried + got));
    decoded.clear();
    content.clear();
    std::size_t consumed = appendDecoded(input, encoding, kAnsiCodePage, last, decoded);
    lines.feed(decoded, content);
    if (last) lines.finish(content);
    if (!sink(content, last) || last) return;
    carried = input.size() - consumed;
    std::memmove(bytes.data(), bytes.data() + consumed, carried);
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

namespace {

bool findInTextFile(const std::string& path, const std::u16string& texts, bool matchCase,
                    const TextFileLimits& limits, OpenFailure onOpenFailure) {
  // The reason of a failure entry; the entry is written once the buffers are given back.
  const char* reason = nullptr;
  FailureKind kind = FailureKind::kTooLarge;
  std::string message;
  try {
    bool found = searchFile(path, splitDelimited(texts, u','), matchCase, limits, onOpenFailure);
    releaseIfHuge(buffers());
    return found;
  } catch (const std::bad_alloc&) {
    reason = failure_messages::kTextOutOfMemory;
  } catch (const TextFileTimedOut&) {
    try {
      message = formatMessage(failure_messages::kReaderTimedOut,
                              static_cast<long long>(limits.timeLimit.count() / 1000));
      reason = message.c_str();
      kind = FailureKind::kTimedOut;
    } catch (...) {
      reason = failure_messages::kTextOutOfMemory;
    }
  } catch (const std::exception& e) {
    try {
      message = e.what();
      reason = message.c_str();
      kind = FailureKind::kReadError;  // decoding never fails: the file could not be read
    } catch (...) {
      reason = failure_messages::kTextOutOfMemory;
    }
  }
  releaseAll(buffers());
  try {
    failureLog().add(failure_messages::kText, reason, path, kind);
  } catch (...) {
    // Not even the entry fits in memory; the run goes on without it.
  }
  return false;
}

}  // namespace

bool findintxtWithLimits(const std::string& path, const std::u16string& texts, bool matchCase,
                         const TextFileLimits& limits) {
  return findInTextFile(path, texts, matchCase, limits, OpenFailure::kReport);
}

namespace {

// The default limits with the run's file time limit.
TextFileLimits runLimits(const RunRequest& request) {
  TextFileLimits limits;
  limits.timeLimit = std::chrono::seconds(std::max(1, request.limits.fileTimeoutSeconds));
  return limits;
}

}  // namespace

bool findintxt(const std::string& path, const std::u16string& texts) {
  return findintxt(path, RunRequest::forTexts(texts, matchCaseFlag.load()));
}

bool findintxt(const std::string& path, const RunRequest& request) {
  return findintxtWithLimits(path, request.texts, request.matchCase, runLimits(request));
}

bool findintxtInCandidate(const std::string& path, const RunRequest& request) {
  return findInTextFile(path, request.texts, request.matchCase, runLimits(request),
                        OpenFailure::kSkipNonFiles);
}

}  // namespace lorvane
