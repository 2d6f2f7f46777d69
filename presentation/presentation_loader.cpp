#include "presentation/presentation_loader.h"

#include <cstring>
#include <memory>

#include "package/byte_stream.h"
#include "platform/byte_cursor.h"
#include "platform/compound_file.h"
#include "presentation/ppt_reader.h"
#include "presentation/pptx_reader.h"
#include "presentation/presentation_error.h"
#include "presentation/presentation_messages.h"

namespace lorvane::presentation {
namespace {

namespace msg = presentation_messages;

// The magic may have at most 8 bytes, the size of head; a shorter file simply does not match.
bool startsWith(const RandomAccessSource& source, std::string_view magic) {
  char head[8];
  return source.size() >= magic.size() && source.readAt(0, head, magic.size()) == magic.size() &&
         std::memcmp(head, magic.data(), magic.size()) == 0;
}

}  // namespace

bool readPresentationFile(const std::string& path, const TextUnitSink& sink) {
  try {
    auto source = std::make_shared<FileSource>(path);
    if (source->size() > kMaxPresentationBytes)
      throw PresentationError(msg::kTooLarge, FailureKind::kTooLarge);
    if (startsWith(*source, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
      CompoundFile file = CompoundFile::openFile(path);
      return readPptUnits(file, sink);
    }
    if (startsWith(*source, "PK\x03\x04")) return readPptxUnits(std::move(source), sink);
    throw PresentationError(msg::kUnknownFormat);
  } catch (const FileOpenError& e) {
    throw PresentationError(std::string(msg::kCannotReadFile) + e.what(), kindOf(e));
  } catch (const CompoundFileError& e) {
    throw PresentationError(std::string(msg::kDamaged) + e.what(), kindOf(e));
  } catch (const TruncatedDataError& e) {
    throw PresentationError(std::string(msg::kDamaged) + e.what(), kindOf(e));
  } catch (const PackageError& e) {
    throw PresentationError(std::string(msg::kDamaged) + e.what(), kindOf(e));
  } catch (const XmlError& e) {
    throw PresentationError(std::string(msg::kDamaged) + e.what(), kindOf(e));
  }
}

}  // namespace lorvane::presentation
