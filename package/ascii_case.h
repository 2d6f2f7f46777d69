// ASCII case folding, the comparison the package uses for member names and
// relationship Ids.
#pragma once

#include <string>
#include <string_view>

namespace lorvane {

inline char asciiLowerChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

inline std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiLowerChar(c);
  return out;
}

inline bool asciiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiLowerChar(a[i]) != asciiLowerChar(b[i])) return false;
  return true;
}

}  // namespace lorvane
