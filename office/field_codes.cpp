#include "office/field_codes.h"

namespace lorvane::office {
namespace {

bool isBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x3000;
}
bool isAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}
char16_t lower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Where the first word of the instruction starts (after blanks) and ends.
std::size_t skipBlanks(std::u16string_view s, std::size_t i) {
  while (i < s.size() && isBlank(s[i])) ++i;
  return i;
}

}  // namespace

bool isEqField(std::u16string_view instruction) {
  std::size_t i = skipBlanks(instruction, 0);
  if (instruction.size() - i < 2 || lower(instruction[i]) != u'e' ||
      lower(instruction[i + 1]) != u'q')
    return false;
  return i + 2 == instruction.size() || isBlank(instruction[i + 2]) || instruction[i + 2] == u'\\';
}

std::u16string eqFieldText(std::u16string_view s) {
  std::u16string out;
  if (!isEqField(s)) return out;
  std::size_t i = skipBlanks(s, 0) + 2;
  int depth = 0;  // open argument lists
  while (i < s.size()) {
    const char16_t c = s[i];
    if (c == u'\\') {
      if (i + 1 >= s.size()) break;
      const char16_t next = s[i + 1];
      if (next == u'*') {
        // A general switch: its argument, a word or a quoted text, is formatting.
        i = skipBlanks(s, i + 2);
        if (i < s.size() && s[i] == u'"') {
          std::size_t close = s.find(u'"', i + 1);
          i = close == std::u16string_view::npos ? s.size() : close + 1;
        } else {
          while (i < s.size() && !isBlank(s[i]) && s[i] != u'\\' && s[i] != u'(') ++i;
        }
        continue;
      }
      if (!isAsciiLetter(next)) {
        // An escaped character: "\(" "\," "\\" stand for themselves.
        out.push_back(next);
        i += 2;
        continue;
      }
      // A switch: its letters, then a number (\up 10, \co2), or for the bracket and
      // integral options the character it names (\lc\( \rc\) \bc\{ \fc\| \vc\|).
      std::size_t start = i + 1;
      i = start;
      while (i < s.size() && isAsciiLetter(s[i]) && i - start < 2) ++i;
      std::u16string_view name = s.substr(start, i - start);
      const bool namesCharacter = name.size() == 2 && name[1] == u'c' &&
                                  (name[0] == u'l' || name[0] == u'r' || name[0] == u'b' ||
                                   name[0] == u'f' || name[0] == u'v');
      if (namesCharacter) {
        if (i < s.size() && s[i] == u'\\') ++i;
        if (i < s.size()) ++i;
        continue;
      }
      std::size_t j = skipBlanks(s, i);
      if (j < s.size() && (isDigit(s[j]) || s[j] == u'-')) {
        ++j;
        while (j < s.size() && isDigit(s[j])) ++j;
        i = j;
      }
      // The blanks after a switch separate it from what follows.
      i = skipBlanks(s, i);
      continue;
    }
    if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      if (depth > 0) --depth;
    } else if (c == u',' && depth > 0) {
      // Between two arguments.
    } else if (depth > 0 || !isBlank(c)) {
      out.push_back(c);
    }
    ++i;
  }
  return out;
}

}  // namespace lorvane::office
