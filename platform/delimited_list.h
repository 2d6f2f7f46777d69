// The one rule by which folder lists (";"), extension patterns (",") and search
// texts (",") are split: no trimming, empty items kept, and an item that opens with
// a double quote runs to its closing quote ("" inside stands for one quote).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lorvane {

template <typename Char>
std::vector<std::basic_string<Char>> splitDelimited(std::basic_string_view<Char> text,
                                                    Char delimiter) {
  std::vector<std::basic_string<Char>> items;
  if (text.empty()) return items;
  const Char quote = static_cast<Char>('"');
  std::size_t i = 0;
  const std::size_t n = text.size();
  for (;;) {
    std::basic_string<Char> item;
    if (i < n && text[i] == quote) {
      ++i;
      while (i < n) {
        if (text[i] == quote) {
          if (i + 1 < n && text[i + 1] == quote) {
            item.push_back(quote);
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item.push_back(text[i++]);
      }
      // What follows the closing quote, up to the next delimiter, is one more item.
      if (i < n && text[i] != delimiter) {
        items.push_back(std::move(item));
        item.clear();
        while (i < n && text[i] != delimiter) item.push_back(text[i++]);
      }
    } else {
      while (i < n && text[i] != delimiter) item.push_back(text[i++]);
    }
    items.push_back(std::move(item));
    if (i >= n) break;
    ++i;  // the delimiter
    if (i == n) {
      items.emplace_back();  // a delimiter as the last character: a final empty item
      break;
    }
  }
  return items;
}

inline std::vector<std::u16string> splitDelimited(const std::u16string& text, char16_t delimiter) {
  return splitDelimited<char16_t>(std::u16string_view(text), delimiter);
}
inline std::vector<std::string> splitDelimited(const std::string& text, char delimiter) {
  return splitDelimited<char>(std::string_view(text), delimiter);
}

}  // namespace lorvane
