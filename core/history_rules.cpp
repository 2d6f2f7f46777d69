/*
 * Decides which texts join a history, builds the folder text from the checked entries and applies
 * a double-click to the list. The functions keep no state; the caller owns the history, and only
 * the double-click changes it.
 */
#include "core/history_rules.h"

#include "platform/text_codec.h"

namespace lorvane {

std::string_view trimBlankAndControl(std::string_view text) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool sameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a == b) return true;
  std::u16string x = utf8ToUtf16(a), y = utf8ToUtf16(b);
  // Lengths are compared in UTF-16 units, each upper-cased by itself, so "ß" never equals "SS".
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (upperCaseUnit(x[i]) != upperCaseUnit(y[i])) return false;
  return true;
}

bool historyAccepts(const std::vector<std::string>& history, std::string_view text) {
  if (trimBlankAndControl(text).empty()) return false;
  for (const std::string& entry : history)
    if (sameTextIgnoringCase(entry, text)) return false;
  return true;
}

std::string joinCheckedPaths(const std::vector<std::string>& texts,
                             const std::vector<bool>& checked) {
  std::string out;
  bool first = true;
  for (std::size_t i = 0; i < texts.size() && i < checked.size(); ++i) {
    if (!checked[i]) continue;
    // A flag rather than a test for empty output: a checked empty entry followed by "a" gives
    // ";a".
    if (!first) out += ';';
    out += texts[i];
    first = false;
  }
  return out;
}

bool applyFindListDoubleClick(std::vector<std::string>& history, int selectedRow) {
  if (selectedRow == 0) {
    history.clear();
    return true;
  }
  // Row 0 is the clearing row, so row 1 deletes entry 0.
  if (selectedRow > 0 && static_cast<std::size_t>(selectedRow) <= history.size())
    history.erase(history.begin() + (selectedRow - 1));
  return false;
}

}  // namespace lorvane
