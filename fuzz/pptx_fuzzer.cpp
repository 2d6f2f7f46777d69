// The PowerPoint 2007+ presentation reader. An input that opens with "PK" is a whole
// package; any other input is the one slide of a minimal package, stored uncompressed,
// so mutations reach its XML.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "package/byte_stream.h"
#include "presentation/pptx_reader.h"
#include "presentation/presentation_error.h"

namespace {

// Each run turns the input into package bytes, passes them to readPptxUnits through a MemorySource
// and adds up the size of the text units handed to the callback. The three constants form a fixed
// chain, from the root relationships to ppt/presentation.xml and from there to the one slide,
// whose XML is the input itself. The three caught error types are the accepted ends for damaged
// input; another exception type would leave the function and stop the fuzzer.
constexpr std::string_view kRootRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="ppt/presentation.xml"/></Relationships>)";
constexpr std::string_view kPresentation =
    R"(<p:presentation xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><p:sldIdLst><p:sldId id="256" r:id="rId2"/></p:sldIdLst></p:presentation>)";
// The Id has to equal the r:id of the p:sldId in kPresentation, here rId2. The Target is relative
// to ppt/, so slides/slide1.xml means the member added as ppt/slides/slide1.xml.
constexpr std::string_view kPresentationRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide" Target="slides/slide1.xml"/></Relationships>)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvane;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string bytes;
  if (fuzzing::startsWith(data, size, "PK")) {
    bytes = std::string(input);
  } else {
    fuzzing::StoredZip zip;
    zip.add("_rels/.rels", kRootRels);
    zip.add("ppt/presentation.xml", kPresentation);
    zip.add("ppt/_rels/presentation.xml.rels", kPresentationRels);
    zip.add("ppt/slides/slide1.xml", input);
    bytes = zip.finish();
  }
  try {
    std::size_t units = 0;
    presentation::readPptxUnits(std::make_shared<MemorySource>(std::move(bytes)),
                                [&units](std::u16string_view u) {
                                  units += u.size();
                                  return false;
                                });
  } catch (const presentation::PresentationError&) {
  } catch (const PackageError&) {
  } catch (const XmlError&) {
  }
  return 0;
}
