// Result-list files: parsing arbitrary bytes, then writing the rows back and parsing
// that again, which must give the same rows whenever the fields are UTF-8 text.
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
  std::vector<ResultRow> rows = parseResultList(bytes);

  bool allText = true;
  for (const ResultRow& r : rows)
    for (const std::string& f : r) allText = allText && isValidUtf8(f);
  if (!allText) return 0;
  std::string written;
  for (std::size_t k = 0; k < rows.size(); ++k)
    written.append(formatResultLine(static_cast<int>(k + 1), rows[k])).append("\r\n");
  if (parseResultList(written) != rows) {
    std::fprintf(stderr, "written rows do not read back\n");
    std::abort();
  }
  return 0;
}
