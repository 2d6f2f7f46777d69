// The repository's own expectations for files of the shared corpus whose recorded
// ones describe a form that was not read when the corpus was made (a Works
// word-processor file recorded as unsupported, say). tests/data/corpus_overrides.tsv
// has the manifest's columns; each of its rows replaces the shared row of the same
// path, and the tests that walk the shared manifest read it through this.
#pragma once

#include <fstream>
#include <map>
#include <string>

namespace lorvane::testing {

// The manifest line to use for a line of the shared corpus's manifest.
inline const std::string& corpusLineWithOverride(const std::string& line) {
  static const std::map<std::string, std::string> overrides = [] {
    std::map<std::string, std::string> rows;
    std::ifstream in(LORVANE_CORPUS_OVERRIDES);
    std::string row;
    std::getline(in, row);  // header
    while (std::getline(in, row)) {
      if (!row.empty() && row.back() == '\r') row.pop_back();
      std::size_t tab = row.find('\t');
      if (tab != std::string::npos && tab > 0) rows[row.substr(0, tab)] = row;
    }
    return rows;
  }();
  auto it = overrides.find(line.substr(0, line.find('\t')));
  return it == overrides.end() ? line : it->second;
}

}  // namespace lorvane::testing
