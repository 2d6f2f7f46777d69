// Result-list files: parsing arbitrary bytes, then writing the rows back and parsing
// that again, which must give the same rows byte for byte (paths are bytes; the
// writer quotes and escapes whatever a field holds).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/result_list.h"
#include "platform/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvane;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<ResultRow> rows;
  try {
    rows = parseResultList(bytes);
  } catch (const ResultListError&) {
    return 0;  // a line or file beyond the bounds is refused, not read
  }

  std::string written;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    std::string line = formatResultLine(static_cast<int>(k + 1), rows[k]);
    if (line.size() > kMaxResultLineBytes) return 0;  // escapes made it longer than a row may be
    written.append(line).append("\r\n");
  }
  if (!isValidUtf8(written)) {
    std::fprintf(stderr, "a written list is not UTF-8\n");
    std::abort();
  }
  if (parseResultList(written) != rows) {
    std::fprintf(stderr, "written rows do not read back\n");
    std::abort();
  }
  return 0;
}
