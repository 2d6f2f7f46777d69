// The Word 2007+ (OOXML) document reader. An input that opens with "PK" is a whole
// .docx package; any other input is the main document part of a minimal package,
// stored uncompressed, so mutations reach its XML.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "office/document_loader.h"

namespace {

constexpr std::string_view kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)";
constexpr std::string_view kRootRels =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvane;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string bytes;
  if (fuzzing::startsWith(data, size, "PK")) {
    bytes = std::string(input);
  } else {
    fuzzing::StoredZip zip;
    zip.add("[Content_Types].xml", kContentTypes);
    zip.add("_rels/.rels", kRootRels);
    zip.add("word/document.xml", input);
    bytes = zip.finish();
  }
  try {
    StoryMarks stories;
    office::MainText text(office::packageDocumentText(bytes, (size & 1) ? &stories : nullptr));
    (void)text.find(u"Lorem", false);
  } catch (const office::DocumentError&) {
  }
  return 0;
}
