// The Word binary document reader (and the WPS Writer and loose-format readers behind
// the same door). An input that opens with the compound-file signature is a whole .doc
// or .wps file; other inputs starting with byte 0x01 are cut at "\n=#=\n" into a
// WordDocument stream and its table stream, read without the container; anything else
// goes through the loader's own format detection (RTF, HTML, text).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "office/document_loader.h"
#include "office/word_binary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvane;
  using namespace lorvane::office;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    if (fuzzing::startsWith(data, size, "\xD0\xCF\x11\xE0")) {
      // With the other stories as well for an input of odd length.
      StoryMarks stories;
      MainText text(compoundDocumentText(input, (size & 1) ? &stories : nullptr));
      (void)text.find(u"the", false);
    } else if (size > 0 && data[0] == 0x01) {
      auto parts = fuzzing::splitParts(input.substr(1), 2);
      std::string_view word = parts[0];
      std::optional<std::string> table;
      if (parts.size() > 1) table = std::string(parts[1]);
      StreamSource streams = [&](std::string_view name) -> std::optional<std::string> {
        if (name == "1Table" || name == "0Table") return table;
        return std::nullopt;
      };
      std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(word.data()),
                                          word.size());
      StoryMarks stories;
      if (looksLikeWordBinary(bytes)) (void)wordBinaryMainText(bytes, streams, &stories);
    } else {
      MainText text = loadDocumentBytes(input, (size & 1) != 0);
      (void)text.find(u"The", true);
    }
  } catch (const DocumentError&) {
  }
  return 0;
}
