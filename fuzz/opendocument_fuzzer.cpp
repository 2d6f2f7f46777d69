// The OpenDocument reader: packages and flat files, read both as text units and as
// spreadsheet cells. An input that opens with "PK" is a whole package; any other input
// is the content.xml of a minimal package, stored uncompressed, so mutations reach its
// XML (and, with an XML head, it is also read as a flat file).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "opendocument/odf_package.h"
#include "opendocument/odf_text_reader.h"
#include "opendocument/ods_cells.h"

namespace {

class CountingCells : public lorvane::opendocument::OdsCellSink {
 public:
  void sheet(std::u16string_view) override { ++sheets; }
  void cell(std::int64_t, std::int64_t, std::u16string_view text) override { units += text.size(); }
  std::size_t sheets = 0, units = 0;
};

void readBoth(std::string bytes) {
  using namespace lorvane;
  using namespace lorvane::opendocument;
  try {
    std::optional<OdfDocument> doc = OdfDocument::open(std::make_shared<MemorySource>(bytes));
    if (!doc) return;
    std::size_t units = 0;
    auto text = doc->openContent();
    readOdfTextUnits(*text, [&units](std::u16string_view u) {
      units += u.size();
      return false;
    });
    CountingCells cells;
    auto content = doc->openContent();
    readOdsCells(*content, cells);
  } catch (const OdfError&) {
  } catch (const PackageError&) {
  } catch (const XmlError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvane;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (fuzzing::startsWith(data, size, "PK")) {
    readBoth(std::string(input));
    return 0;
  }
  fuzzing::StoredZip zip;
  zip.add("mimetype", "application/vnd.oasis.opendocument.text");
  zip.add("content.xml", input);
  readBoth(zip.finish());
  readBoth(std::string(input));
  return 0;
}
