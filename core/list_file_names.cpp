/*
 * Builds the proposed name of a result list file from the search text, and swaps the extension of
 * a name when another file type is chosen.
 */
#include "core/list_file_names.h"

#include <vector>

namespace lorvane {

std::string proposedListFileName(std::string_view findText) {
  std::string name = "包含";
  for (char c : findText) name.push_back(c == ',' ? '_' : c);
  return name + "的文件列表.TXT";
}

std::string listFileNameForType(std::string_view filter, int typeIndex,
                                std::string_view currentName) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t bar = filter.find('|', start);
    parts.push_back(filter.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  // The filter alternates descriptions and masks, and types count from 1, so type 2 has its mask
  // at index 3. Without such a mask the name is returned unchanged, folder included.
  long position = 2L * typeIndex - 1;
  if (typeIndex < 1 || position >= static_cast<long>(parts.size()) || parts[position].empty())
    return std::string(currentName);
  std::string_view extension = parts[position].substr(1);  // "*.CSV" -> ".CSV"

  std::string_view base = currentName;
  if (std::size_t slash = base.rfind('/'); slash != std::string_view::npos)
    base.remove_prefix(slash + 1);
  // Only the last extension goes: "/tmp/a.b.txt" with ".CSV" becomes "a.b.CSV".
  if (std::size_t dot = base.rfind('.'); dot != std::string_view::npos) base = base.substr(0, dot);
  return std::string(base) + std::string(extension);
}

}  // namespace lorvane
