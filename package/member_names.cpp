/*
 * Keeps the steps of folder and target on a stack and joins what remains with "/": from "word",
 * the target "../media/a.png" gives "media/a.png".
 */
#include "package/member_names.h"

#include <vector>

namespace lorvane {

std::string resolveMemberName(std::string_view folder, std::string_view target,
                              std::string_view separators) {
  // These are views into folder and target, so both must last until the name is built.
  std::vector<std::string_view> steps;
  auto add = [&steps, separators](std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t end = path.find_first_of(separators, start);
      if (end == std::string_view::npos) end = path.size();
      std::string_view step = path.substr(start, end - start);
      if (step == "..") {
        // With no folder left to go up from, the whole result becomes empty.
        if (steps.empty()) return false;
        steps.pop_back();
      } else if (!step.empty() && step != ".") {
        steps.push_back(step);
      }
      start = end + 1;
    }
    return true;
  };
  if (target.empty()) return {};
  const bool fromRoot = separators.find(target.front()) != std::string_view::npos;
  if ((!fromRoot && !add(folder)) || !add(target)) return {};
  std::string name;
  for (std::string_view step : steps) {
    if (!name.empty()) name.push_back('/');
    name.append(step);
  }
  return name;
}

}  // namespace lorvane
