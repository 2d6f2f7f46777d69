// The PowerPoint 97-2003 / WPS Presentation reader. An input that opens with the
// compound-file signature is a whole file; any other input is
// [u32 offset of the current edit][PowerPoint Document stream], put into a compound file
// with a Current User stream that points there, so mutations reach the records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/byte_cursor.h"
#include "platform/compound_file.h"
#include "presentation/ppt_reader.h"
#include "presentation/presentation_error.h"
#include "tests/platform/compound_file_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvane;
  std::vector<std::uint8_t> bytes;
  if (fuzzing::startsWith(data, size, "\xD0\xCF\x11\xE0")) {
    bytes.assign(data, data + size);
  } else {
    if (size < 4) return 0;
    // CurrentUserAtom: header, size, headerToken, offsetToCurrentEdit, then the rest.
    std::vector<std::uint8_t> user = {
        0,    0,    0xF6,    0x0F,    20,      0,       0, 0, 20,   0,    0, 0, 0x5F, 0xC0,
        0x91, 0xE3, data[0], data[1], data[2], data[3], 0, 0, 0xF4, 0x03, 3, 0, 0,    0};
    testing::CompoundFileBuilder cfb;
    cfb.addStream(u"Current User", user);
    cfb.addStream(u"PowerPoint Document", std::vector<std::uint8_t>(data + 4, data + size));
    bytes = cfb.build().bytes;
  }
  try {
    CompoundFile file = CompoundFile::openBytes(std::move(bytes));
    std::size_t units = 0;
    presentation::readPptUnits(file, [&units](std::u16string_view u) {
      units += u.size();
      return false;
    });
  } catch (const presentation::PresentationError&) {
  } catch (const CompoundFileError&) {
  } catch (const TruncatedDataError&) {
  }
  return 0;
}
