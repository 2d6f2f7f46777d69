// The rules of the path history and the text history that do not depend on the
// window: when an offered text joins a history, how the checked path entries become
// the folder text, and what a double-click in the text history list deletes.
// Texts are UTF-8. Nothing here is shared between threads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lorvane {

// The text with leading and trailing blanks and control characters (every
// character up to U+0020) removed.
std::string_view trimBlankAndControl(std::string_view text);

// Equal when the case of letters is ignored (simple Unicode upper-casing of each
// UTF-16 unit, so "ABC" equals "abc" and "Ä" equals "ä").
bool sameTextIgnoringCase(std::string_view a, std::string_view b);

// Whether an offered text is appended to a history: not when it is empty after
// trimming, and not when an entry already holds it (compared untrimmed, the case
// of letters ignored). The same rule serves the path history and the text history.
bool historyAccepts(const std::vector<std::string>& history, std::string_view text);

// The folder text rebuilt from the path history when its popup closes: the checked
// entries' texts in list order, joined by ";". Nothing checked gives "".
std::string joinCheckedPaths(const std::vector<std::string>& texts,
                             const std::vector<bool>& checked);

// A double-click in the text history list, whose first row is "清空" (empty the
// history) and whose other rows are the history items. Returns true when the
// history was emptied; a row outside the list changes nothing.
bool applyFindListDoubleClick(std::vector<std::string>& history, int selectedRow);

}  // namespace lorvane
