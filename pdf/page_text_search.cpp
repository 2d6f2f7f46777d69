#include "pdf/page_text_search.h"

namespace lorvane {
namespace {

bool isHigh(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool isLow(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// The character that ends just before at (at > 0), a lone surrogate as itself.
char32_t characterBefore(std::u16string_view s, std::size_t at) {
  char16_t last = s[at - 1];
  if (isLow(last) && at >= 2 && isHigh(s[at - 2]))
    return 0x10000 + ((char32_t{s[at - 2]} - 0xD800) << 10) + (last - 0xDC00);
  return last;
}

// The character that starts at at (at < size).
char32_t characterAt(std::u16string_view s, std::size_t at) {
  char16_t first = s[at];
  if (isHigh(first) && at + 1 < s.size() && isLow(s[at + 1]))
    return 0x10000 + ((char32_t{first} - 0xD800) << 10) + (s[at + 1] - 0xDC00);
  return first;
}

}  // namespace

bool needsOwnPageSearch(std::u16string_view text) {
  for (char16_t u : text)
    if (u >= 0xD800 && u <= 0xDFFF) return true;
  return false;
}

bool isWordCharacter(char32_t c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;     // Latin letters
  if (c >= 0x370 && c <= 0x52F) return c != 0x37E && c != 0x387;  // Greek, Cyrillic
  if (c >= 0x1E00 && c <= 0x1FFF) return true;                    // Latin and Greek extended
  return c >= 0x1D400 && c <= 0x1D7FF;                            // mathematical letters and digits
}

std::size_t findInPageText(std::u16string_view page, std::u16string_view text, bool wholeWord,
                           std::size_t from) {
  constexpr std::size_t kNone = std::u16string_view::npos;
  if (text.empty()) return kNone;
  for (std::size_t at = page.find(text, from); at != kNone; at = page.find(text, at + 1)) {
    // A match never starts or ends inside a surrogate pair.
    if (at > 0 && isHigh(page[at - 1]) && isLow(page[at])) continue;
    const std::size_t end = at + text.size();
    if (end < page.size() && isHigh(page[end - 1]) && isLow(page[end])) continue;
    // A word goes on across the match's edge only when the characters on both sides
    // of it are word characters: "A" is a word of "A中", and so is "中" of "x中".
    if (wholeWord && ((at > 0 && isWordCharacter(characterAt(page, at)) &&
                       isWordCharacter(characterBefore(page, at))) ||
                      (end < page.size() && isWordCharacter(characterBefore(page, end)) &&
                       isWordCharacter(characterAt(page, end)))))
      continue;
    return at;
  }
  return kNone;
}

}  // namespace lorvane
