#include "office/html_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <span>

#include "office/main_text.h"
#include "platform/text_codec.h"

namespace lorvane::office {
namespace {

// Only a view: the bytes stay owned by whatever s points to.
std::span<const std::uint8_t> asBytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Changes ASCII letters only and ignores the locale, so bytes from 0x80 up, which may be parts of
// multi-byte characters, stay as they are.
char lowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool startsWithNoCase(std::string_view s, std::size_t at, std::string_view word) {
  // Only s is lowered in the comparison, so word must be given in lower case. Testing at first
  // keeps the unsigned subtraction from wrapping.
  if (at > s.size() || s.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (lowerAscii(s[at + i]) != word[i]) return false;
  return true;
}

std::size_t findNoCase(std::string_view s, std::string_view word, std::size_t from = 0) {
  for (std::size_t i = from; i + word.size() <= s.size(); ++i)
    if (startsWithNoCase(s, i, word)) return i;
  return std::string_view::npos;
}

bool isBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f';
}

// Code page of an encoding label, 0 for UTF-8 and -1 when unknown.
int codePageOfLabel(std::string label) {
  for (char& c : label) c = lowerAscii(c);
  if (label == "utf-8" || label == "utf8") return 0;
  if (label == "gb2312" || label == "gbk" || label == "gb18030" || label == "x-gbk") return 936;
  if (label == "big5" || label == "big5-hkscs") return 950;
  // windows-31j has to be caught here, because the general "windows-" rule below rejects a label
  // with a letter after the digits.
  if (label == "shift_jis" || label == "shift-jis" || label == "sjis" || label == "windows-31j")
    return 932;
  if (label == "euc-kr" || label == "ks_c_5601-1987") return 949;
  if (label == "koi8-r") return 20866;
  // Latin-1 and ASCII labels are read as code page 1252, which agrees with them on printable
  // characters and adds some in 0x80 to 0x9F.
  if (label == "iso-8859-1" || label == "latin1" || label == "us-ascii" || label == "ascii")
    return 1252;
  // Reads the number after the eight characters of the prefix: "windows-1251" goes through 1, 12,
  // 125 to 1251. Six digits at most are taken, so the int cannot overflow. A bare "windows-"
  // leaves 0, which is returned as -1 because 0 would mean UTF-8.
  if (label.rfind("windows-", 0) == 0) {
    int cp = 0;
    for (std::size_t i = 8; i < label.size() && i < 14; ++i) {
      if (label[i] < '0' || label[i] > '9') return -1;
      cp = cp * 10 + (label[i] - '0');
    }
    return cp > 0 ? cp : -1;
  }
  return -1;
}

// The charset named by a <meta> in the first part of the page, -1 when none.
int metaCodePage(std::string_view bytes) {
  std::string_view head = bytes.substr(0, 4096);
  // Searches for the bare word and does not parse tags, so any "charset" within the first 4096
  // bytes is considered.
  std::size_t at = findNoCase(head, "charset");
  while (at != std::string_view::npos) {
    std::size_t p = at + 7;
    // Steps over the equals sign, quotes and spaces, so charset=gbk and charset="gbk" both yield
    // the label gbk.
    while (p < head.size() &&
           (head[p] == ' ' || head[p] == '=' || head[p] == '"' || head[p] == '\''))
      ++p;
    std::size_t s = p;
    while (p < head.size() && p - s < 40 &&
           (std::isalnum(static_cast<unsigned char>(head[p])) || head[p] == '-' || head[p] == '_'))
      ++p;
    int cp = codePageOfLabel(std::string(head.substr(s, p - s)));
    // Zero is a valid answer, UTF-8. An unknown or empty label does not end the search; the next
    // "charset" gets its turn.
    if (cp >= 0) return cp;
    at = findNoCase(head, "charset", at + 7);
  }
  return -1;
}

// Every named character reference of HTML5, sorted by name.
struct Entity {
  const char* name;
  char32_t first, second;  // second 0 for a reference to one character
  bool withoutSemicolon;   // a legacy name, also recognised without its ";"
};
constexpr Entity kEntities[] = {
#include "office/html_entities.inc"
};
// The longest name ("CounterClockwiseContourIntegral").
constexpr std::size_t kMaxEntityName = 31;

// The entity named name (ASCII letters and digits), or null.
const Entity* findEntity(std::string_view name) {
  const Entity* end = std::end(kEntities);
  const Entity* e =
      std::lower_bound(std::begin(kEntities), end, name,
                       [](const Entity& a, std::string_view n) { return a.name < n; });
  return e != end && e->name == name ? e : nullptr;
}

void appendCodePoint(std::uint32_t cp, std::u16string& out) {
  // Zero, lone surrogates and values past the Unicode range have no character of their own and
  // become the replacement character.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    out.push_back(kReplacementChar);
  } else if (cp >= 0x10000) {
    // Splits the value into a surrogate pair. For U+1F600 the remainder is 0xF600; its upper bits,
    // 0x3D, give 0xD83D and its lower ten bits, 0x200, give 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

// Decodes the reference starting at text[i] == '&'; returns the units consumed
// (0 when it is not a reference, and the '&' stands for itself).
std::size_t decodeReference(std::u16string_view text, std::size_t i, std::u16string& out) {
  std::size_t p = i + 1;
  if (p < text.size() && text[p] == u'#') {
    ++p;
    bool hex = p < text.size() && (text[p] == u'x' || text[p] == u'X');
    if (hex) ++p;
    std::uint32_t v = 0;
    std::size_t start = p;
    while (p < text.size() && p - start < 8) {
      char16_t c = text[p];
      int d = (c >= u'0' && c <= u'9')          ? c - u'0'
              : (hex && c >= u'a' && c <= u'f') ? c - u'a' + 10
              : (hex && c >= u'A' && c <= u'F') ? c - u'A' + 10
                                                : -1;
      if (d < 0) break;
      v = v * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
      ++p;
    }
    if (p == start) return 0;
    if (p < text.size() && text[p] == u';') ++p;
    appendCodePoint(v, out);
    return p - i;
  }
  std::size_t start = p;
  std::string name;
  while (p < text.size() && p - start < kMaxEntityName &&
         ((text[p] >= u'a' && text[p] <= u'z') || (text[p] >= u'A' && text[p] <= u'Z') ||
          (text[p] >= u'0' && text[p] <= u'9')))
    name.push_back(static_cast<char>(text[p++]));
  if (name.empty()) return 0;
  const bool semicolon = p < text.size() && text[p] == u';';
  std::size_t used = name.size();
  const Entity* e = findEntity(name);
  if (!e && !semicolon) {
    // "&eacutex": the longest legacy name at the start stands for itself, as browsers
    // read it; the rest is text.
    for (used = name.size() - 1; used > 0 && !e; --used) {
      const Entity* prefix = findEntity(std::string_view(name).substr(0, used));
      if (prefix && prefix->withoutSemicolon) e = prefix;
    }
    if (e) ++used;
  }
  if (!e) return 0;
  p = start + used;
  if (used == name.size() && semicolon) ++p;
  appendCodePoint(e->first, out);
  if (e->second) appendCodePoint(e->second, out);
  return p - i;
}

constexpr std::string_view kBlockTags[] = {
    "p",  "div", "br",      "li",         "tr",      "h1",      "h2",     "h3",     "h4",
    "h5", "h6",  "table",   "blockquote", "pre",     "hr",      "ul",     "ol",     "dl",
    "dt", "dd",  "address", "center",     "section", "article", "header", "footer", "title"};
// htmlText tests this list first for opening tags, so an opening title is skipped with its
// contents although it is a block tag too. Listing title here also hides it when a head without an
// end tag is not skipped.
constexpr std::string_view kHiddenTags[] = {"script", "style", "head", "xml", "object", "title"};

bool inList(std::string_view name, std::span<const std::string_view> list) {
  for (auto t : list)
    if (name == t) return true;
  return false;
}

// Moves p past the name. The colon counts as part of it, so "o:p" is a name of its own and not the
// block tag "p"; a slash ends it, so "<br/>" gives "br". An empty result means that no tag starts
// here.
std::string tagName(std::u16string_view text, std::size_t& p) {
  std::string name;
  while (p < text.size() && name.size() < 16) {
    char16_t c = text[p];
    bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
              c == u':';
    if (!ok) break;
    name.push_back(lowerAscii(static_cast<char>(c)));
    ++p;
  }
  return name;
}

std::u16string htmlText(std::u16string_view text) {
  std::u16string out;
  bool pendingSpace = false;
  int preDepth = 0;
  std::size_t i = 0;
  // Ends a paragraph at most once: "<p>a</p><p>b</p>" becomes "a\rb\r", as the second opening tag
  // finds the mark already there. Nothing is written at the very start, and a space still waiting
  // is dropped.
  auto endBlock = [&] {
    pendingSpace = false;
    if (!out.empty() && out.back() != u'\r') out.push_back(u'\r');
  };
  while (i < text.size()) {
    char16_t c = text[i];
    if (c == u'<') {
      // Comments are handled before tag names because they may contain '>'. One that is never
      // closed swallows the rest of the page.
      if (text.substr(i, 4) == u"<!--") {
        std::size_t e = text.find(u"-->", i + 4);
        i = e == std::u16string_view::npos ? text.size() : e + 3;
        continue;
      }
      std::size_t p = i + 1;
      bool closing = p < text.size() && text[p] == u'/';
      if (closing) ++p;
      std::string name = tagName(text, p);
      if (name.empty()) {
        // "<!DOCTYPE", "<?xml" and stray "<" characters.
        if (p < text.size() && (text[p] == u'!' || text[p] == u'?')) {
          std::size_t e = text.find(u'>', p);
          i = e == std::u16string_view::npos ? text.size() : e + 1;
          continue;
        }
        // A '<' that opens no tag is text like any other character, so a waiting space goes out
        // first: "a < b" comes through unchanged.
        if (pendingSpace && !out.empty()) out.push_back(u' ');
        pendingSpace = false;
        out.push_back(c);
        ++i;
        continue;
      }
      std::size_t e = text.find(u'>', p);
      i = e == std::u16string_view::npos ? text.size() : e + 1;
      if (!closing && inList(name, kHiddenTags)) {
        // Everything up to the matching end tag is not shown.
        std::u16string endTag = u"</";
        for (char ch : name) endTag.push_back(static_cast<char16_t>(ch));
        std::size_t at = i;
        for (;;) {
          at = text.find(endTag, at);
          if (at == std::u16string_view::npos) break;
          std::size_t q = at + endTag.size();
          // The name must end here. Otherwise "</header>" would pass for the end of "head"; in
          // that case the search moves on by one character.
          if (q >= text.size() || text[q] == u'>' || isBlank(text[q])) break;
          ++at;
        }
        if (name == "head" && at == std::u16string_view::npos) continue;  // no </head>: keep going
        if (at == std::u16string_view::npos) {
          i = text.size();
        } else {
          std::size_t close = text.find(u'>', at);
          i = close == std::u16string_view::npos ? text.size() : close + 1;
        }
        continue;
      }
      // Counts nested pre elements; a stray end tag leaves the depth at zero.
      if (name == "pre") preDepth += closing ? (preDepth > 0 ? -1 : 0) : 1;
      // The end of a cell writes a tab and the end of the row a paragraph mark, so a row with
      // cells a and b becomes "a\tb\t\r".
      if (name == "td" || name == "th") {
        if (closing) {
          pendingSpace = false;
          out.push_back(u'\t');
        }
      } else if (inList(name, kBlockTags)) {
        endBlock();
      }
      continue;
    }
    if (preDepth == 0 && isBlank(c)) {
      // A run of blanks is only noted here and written as one space when a visible character
      // follows. Blanks at the start of the text, after a paragraph mark or after a tab are
      // dropped.
      pendingSpace = !out.empty() && out.back() != u'\r' && out.back() != u'\t';
      ++i;
      continue;
    }
    if (pendingSpace) out.push_back(u' ');
    pendingSpace = false;
    if (c == u'&') {
      // Decoded characters go straight to the output and are not scanned again, so "&lt;b&gt;"
      // shows as "<b>" and is not taken for a tag, and a no-break space is not collapsed.
      std::size_t used = decodeReference(text, i, out);
      if (used > 0) {
        i += used;
        continue;
      }
    }
    if (preDepth > 0 && (c == u'\n' || c == u'\r')) {
      // Skips the line feed of a CR LF pair, so that a line break inside pre gives one paragraph
      // mark and not two.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      out.push_back(u'\r');
    } else {
      out.push_back(c);
    }
    ++i;
  }
  return out;
}

}  // namespace

namespace {

// Decodes a step at a time, so that a text past the bound of a main text is refused
// before it is held.
std::u16string decodeBounded(std::span<const std::uint8_t> bytes, TextEncoding encoding,
                             int codePage) {
  constexpr std::size_t kStep = std::size_t{1} << 20;
  std::u16string out;
  while (!bytes.empty()) {
    std::size_t n = std::min(bytes.size(), kStep);
    // Only the bytes reported as consumed are dropped, so a character cut by the end of a step can
    // be completed in the next one. The flag tells the decoder when no more bytes follow.
    bytes =
        bytes.subspan(appendDecoded(bytes.first(n), encoding, codePage, n == bytes.size(), out));
    // Checked after each step, so an oversized text is given up soon after it passes the limit and
    // not after all of it has been decoded.
    requireMainTextFits(out.size());
  }
  return out;
}

}  // namespace

std::u16string decodeSniffed(std::string_view bytes, int fallbackCodePage) {
  auto b = asBytes(bytes);
  // The size tests come first so that short input is never indexed past its end. The mark itself
  // is cut off and does not reach the text.
  if (bytes.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
    return decodeBounded(b.subspan(3), TextEncoding::kUtf8, 0);
  if (bytes.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE)
    return decodeBounded(b.subspan(2), TextEncoding::kUtf16Le, 0);
  if (bytes.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF)
    return decodeBounded(b.subspan(2), TextEncoding::kUtf16Be, 0);
  // A fallback of 0 demands UTF-8 even for bytes that are not valid UTF-8; any other page is used
  // only after the validity test fails.
  if (fallbackCodePage == 0 || isValidUtf8(bytes)) return decodeBounded(b, TextEncoding::kUtf8, 0);
  return decodeBounded(b, TextEncoding::kCodePage, fallbackCodePage);
}

bool looksLikeHtml(std::string_view bytes) {
  std::string_view head = bytes.substr(0, 1024);
  std::size_t p = 0;
  if (head.substr(0, 3) == "\xEF\xBB\xBF") p = 3;
  while (p < head.size() &&
         (head[p] == ' ' || head[p] == '\t' || head[p] == '\r' || head[p] == '\n'))
    ++p;
  // The first character after the blanks must be '<', so plain text that merely mentions "<html"
  // further on is not taken for a page. Empty input also ends here.
  if (p >= head.size() || head[p] != '<') return false;
  return findNoCase(head, "<html") != std::string_view::npos ||
         findNoCase(head, "<!doctype html") != std::string_view::npos ||
         findNoCase(head, "<body") != std::string_view::npos;
}

std::u16string htmlMainText(std::string_view bytes) {
  // Positive for a named code page, 0 for UTF-8 and -1 for none. Passed on below, 0 forces UTF-8,
  // while -1 becomes kAnsiCodePage, which applies only if the bytes are not valid UTF-8.
  int cp = metaCodePage(bytes);
  auto b = asBytes(bytes);
  bool bom =
      bytes.size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF) ||
                            (bytes.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB));
  // A page that names its charset is read in it, even when its bytes happen to be
  // valid UTF-8 (pure ASCII decodes alike either way); a byte-order mark goes first.
  std::u16string decoded = cp > 0 && !bom ? decodeBounded(b, TextEncoding::kCodePage, cp)
                                          : decodeSniffed(bytes, cp < 0 ? kAnsiCodePage : cp);
  std::u16string text = htmlText(decoded);
  requireMainTextFits(text.size());
  return text;
}

std::u16string plainMainText(std::string_view bytes) {
  std::u16string decoded = decodeSniffed(bytes, kAnsiCodePage);
  std::u16string out;
  // Never writes more units than it reads, so the size check made while decoding still holds for
  // the result.
  appendAsParagraphs(decoded, out);
  return out;
}

}  // namespace lorvane::office
