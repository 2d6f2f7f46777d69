// Member names of a ZIP package reached through a location written in one of its
// parts (a relationship's target, an OFD location).
#pragma once

#include <string>
#include <string_view>

namespace lorvane {

// The member that target names, read from a part in folder ("" at the root): a
// target that starts with a separator is taken from the root, any other one from
// folder; "." steps and empty steps are dropped, ".." goes up one folder. The
// steps are separated by any character of separators. Empty when target is empty
// or leads out of the package.
std::string resolveMemberName(std::string_view folder, std::string_view target,
                              std::string_view separators = "/");

}  // namespace lorvane
