#include "pdf/pdfium_text_search.h"

#include <locale.h>
#include <wctype.h>

namespace lorvane {
namespace {

constexpr char32_t kNoBreakSpace = 0xA0;

// Characters of the scripts that separate words with spaces (Latin, Greek, Cyrillic,
// Arabic, general punctuation): everything else is a word of its own.
bool writtenWithSpaces(char32_t c) {
  return c < 0xFF || (c >= 0x0600 && c <= 0x06FF) || (c >= 0xFE70 && c <= 0xFEFF) ||
         (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0x0400 && c <= 0x04FF) ||
         (c >= 0x0500 && c <= 0x052F) || (c >= 0xA640 && c <= 0xA69F) ||
         (c >= 0x2DE0 && c <= 0x2DFF) || c == 0x2113 || (c >= 0x2000 && c <= 0x206F);
}

bool isBlank(char32_t c) {
  return c == u'\n' || c == u' ' || c == u'\r' || c == kNoBreakSpace;
}

bool isDigit(char32_t c) {
  return c >= u'0' && c <= u'9';
}

bool isLatinLetter(char32_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// The neighbours that end a whole word's match, as the search tests them: its ranges
// are slightly wider than the letters ("[", "_" and the like count) and narrower at
// their ends, which the letter test after them covers.
bool joinsWord(char32_t c) {
  return (c > u'A' && c < u'a') || (c > u'a' && c < u'z') || (c > 0xFB00 && c < 0xFB06) ||
         isDigit(c);
}

bool isWholeWord(const std::u32string& page, std::size_t start, std::size_t end) {
  if (start > end) return false;
  const std::size_t count = end - start + 1;
  if (count == 1 && page[start] > 0xFF) return true;
  const char32_t left = start >= 1 ? page[start - 1] : 0;
  const char32_t right = start + count < page.size() ? page[start + count] : 0;
  if (joinsWord(left) || joinsWord(right)) return false;
  if (isLatinLetter(left) || isLatinLetter(right)) return false;
  if (isDigit(left) && isDigit(page[start])) return false;
  if (isDigit(right) && isDigit(page[end])) return false;
  return true;
}

char32_t lower(char32_t c) {
  // The simple one-to-one mapping of the Unicode data, whatever the user's locale.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? c + 32 : c;
  if (!utf8 || (c >= 0xD800 && c <= 0xDFFF)) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
}

// The text looked for as PDFium takes it from UTF-16: valid surrogate pairs joined.
std::u32string widenJoined(std::u16string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      out.push_back(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The words of a text, cut at blanks and around characters of a script without spaces.
std::vector<std::u32string> wordsOf(const std::u32string& text) {
  std::vector<std::u32string> words;
  if (text.find_first_not_of(U' ') == std::u32string::npos) {
    words.push_back(text);
    return words;
  }
  // The pieces between runs of blanks: one empty piece before a leading run and one after
  // a trailing run, none inside.
  std::vector<std::u32string> pieces;
  std::size_t at = 0;
  while (true) {
    const std::size_t blank = text.find(U' ', at);
    pieces.push_back(
        text.substr(at, blank == std::u32string::npos ? std::u32string::npos : blank - at));
    if (blank == std::u32string::npos) break;
    at = text.find_first_not_of(U' ', blank);
    if (at == std::u32string::npos) {
      pieces.emplace_back();
      break;
    }
  }
  for (std::u32string& piece : pieces) {
    if (piece.empty()) {
      words.emplace_back();
      continue;
    }
    std::size_t pos = 0;
    while (pos < piece.size()) {
      const char32_t c = piece[pos];
      if (writtenWithSpaces(c)) {
        ++pos;
        continue;
      }
      if (pos > 0) words.push_back(piece.substr(0, pos));
      words.push_back(piece.substr(pos, 1));
      piece.erase(0, pos + 1);
      pos = 0;
    }
    if (!piece.empty()) words.push_back(piece);
  }
  return words;
}

}  // namespace

std::u32string preparePageText(std::u16string_view pageText, bool matchCase) {
  // Unit by unit: the page's text keeps a character above U+FFFF as its two surrogates.
  std::u32string out(pageText.begin(), pageText.end());
  if (!matchCase) {
    for (char32_t& c : out) c = lower(c);
  }
  return out;
}

PageTextSearch::PageTextSearch(std::u16string_view text, unsigned long flags)
    : matchCase_((flags & 1) != 0), wholeWord_((flags & 2) != 0), consecutive_((flags & 4) != 0) {
  std::u32string wide = widenJoined(text);
  if (!matchCase_) {
    for (char32_t& c : wide) c = lower(c);
  }
  if (!wide.empty()) words_ = wordsOf(wide);
}

std::optional<PageTextSearch::Match> PageTextSearch::next(const std::u32string& page,
                                                          std::size_t from) const {
  const std::size_t length = page.size();
  if (words_.empty() || length == 0 || from >= length) return std::nullopt;
  const int count = static_cast<int>(words_.size());
  std::size_t startPos = from;
  std::size_t resultPos = 0;
  std::size_t matchStart = 0;
  bool spaceStart = false;
  for (int w = 0; w < count; ++w) {
    const std::u32string& word = words_[w];
    if (word.empty()) {
      if (w == count - 1) {
        if (startPos >= length) return std::nullopt;
        if (isBlank(page[startPos])) {
          resultPos = startPos + 1;
          break;
        }
        w = -1;  // from the first word again, on from here
      } else if (w == 0) {
        spaceStart = true;
      }
      continue;
    }
    const std::size_t found = page.find(word, startPos);
    if (found == std::u32string::npos) return std::nullopt;
    resultPos = found;
    const std::size_t endIndex = found + word.size() - 1;
    if (w == 0) matchStart = found;
    bool match = true;
    if (w != 0 && !spaceStart) {
      const char32_t first = word.front();
      const char32_t last = words_[w - 1].back();
      // Two words may touch only where a character of a script without spaces meets.
      if (startPos == found && writtenWithSpaces(last) && writtenWithSpaces(first)) match = false;
      for (std::size_t d = startPos; d < found && match; ++d) match = isBlank(page[d]);
    } else if (spaceStart && found > 0) {
      if (isBlank(page[found - 1])) {
        matchStart = found - 1;
      } else {
        match = false;
        matchStart = found;
      }
    }
    if (wholeWord_ && match) match = isWholeWord(page, found, endIndex);
    if (match) {
      startPos = endIndex + 1;
    } else {
      // Again from the first word, one first word's length past where this try began.
      startPos = matchStart + words_[spaceStart ? 1 : 0].size();
      w = -1;
    }
  }
  const std::size_t matchEnd = resultPos + words_.back().size() - 1;
  return Match{matchStart, matchEnd - matchStart + 1};
}

std::optional<std::size_t> PageTextSearch::findFrom(const std::u32string& page,
                                                    std::size_t start) const {
  const std::optional<Match> m = next(page, start);
  if (!m) return std::nullopt;
  return m->start;
}

std::vector<PageTextSearch::Match> PageTextSearch::findAll(const std::u32string& page,
                                                           std::size_t maxMatches) const {
  std::vector<Match> matches;
  std::size_t from = 0;
  while (matches.size() < maxMatches) {
    const std::optional<Match> m = next(page, from);
    if (!m) break;
    matches.push_back(*m);
    const std::size_t after = consecutive_ ? m->start + 1 : m->start + m->length;
    if (after <= from) break;  // never the same place twice
    from = after;
  }
  return matches;
}

}  // namespace lorvane
