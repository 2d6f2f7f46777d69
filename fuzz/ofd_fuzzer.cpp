// The OFD reader. An input that opens with "PK" is a whole package; any other input is
// cut at "\n=#=\n" into OFD.xml, Doc_0/Document.xml, a page (Doc_0/Pages/Page_0/
// Content.xml) and a template page (Doc_0/Tpls/Tpl_0/Content.xml), packed into a
// stored ZIP, so mutations reach the XML and the locations.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "ofd/ofd_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvane;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string bytes = fuzzing::startsWith(data, size, "PK")
                          ? std::string(input)
                          : fuzzing::packParts(input, {"OFD.xml", "Doc_0/Document.xml",
                                                       "Doc_0/Pages/Page_0/Content.xml",
                                                       "Doc_0/Tpls/Tpl_0/Content.xml"});
  try {
    std::size_t units = 0;
    ofd::readOfdUnits(std::make_shared<MemorySource>(std::move(bytes)),
                      [&units](std::u16string_view u) {
                        units += u.size();
                        return false;
                      });
  } catch (const ofd::OfdError&) {
  }
  return 0;
}
