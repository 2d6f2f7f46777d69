// The settings file: reading arbitrary bytes, then writing what was read and reading
// that back, which must give the same histories and ticks (path entries the writer
// leaves out on purpose, the short ones, aside).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/settings_file.h"
#include "platform/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvane;
  SettingsRead read = parseSettings(std::string(reinterpret_cast<const char*>(data), size));

  SettingsToWrite write;
  std::vector<std::string> expectedPaths;
  for (const std::string& p : read.pathHistory) {
    write.pathHistory.push_back({p, false});
    if (utf8ToUtf16(p).size() > kMaxUnsavedPathLength) expectedPaths.push_back(p);
  }
  write.findHistory = read.findHistory;
  write.typeTicks = read.typeTicks;
  SettingsRead again = parseSettings(formatSettings(write));
  if (again.pathHistory != expectedPaths || again.findHistory != read.findHistory ||
      again.typeTicks != read.typeTicks) {
    std::fprintf(stderr, "written settings do not read back\n");
    std::abort();
  }
  return 0;
}
