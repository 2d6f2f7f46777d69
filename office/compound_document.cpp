// Word binary and WPS Writer documents inside a compound file, and the other
// things a compound file under a document name may turn out to be.
#include <vector>

#include "office/document_loader.h"
#include "office/office_messages.h"
#include "office/word_binary.h"
#include "office/works_document.h"
#include "platform/compound_file.h"

namespace lorvane::office {
namespace {

// Bytes read from one stream. The streams read whole (the document and table streams)
// hold the text, its formatting and, in Word 6 and 95 files, pictures: 256 MB leaves
// room for all of that in any real document, and keeps a hostile file's two streams,
// text and upper-cased copy within a gigabyte.
constexpr std::uint64_t kMaxStreamBytes = std::uint64_t{256} << 20;

std::u16string documentText(const CompoundFile& file, StoryMarks* stories) {
  // A Word 2007+ document encrypted with a password is a compound file that
  // holds the encrypted package.
  if (file.find(std::string_view("EncryptedPackage")) ||
      file.find(std::string_view("EncryptionInfo")))
    throw DocumentError(office_messages::kPasswordProtected, FailureKind::kEncrypted);
  if (auto word = file.find(std::string_view("WordDocument"))) {
    if (word->size > kMaxStreamBytes)
      throw DocumentError(office_messages::kTooLarge, FailureKind::kTooLarge);
    std::vector<std::uint8_t> stream = file.readStream(*word, kMaxStreamBytes);
    if (!looksLikeWordBinary(stream)) throw DocumentError(office_messages::kUnknownFormat);
    auto streams = [&file](std::string_view name) -> std::optional<std::string> {
      auto entry = file.find(name);
      if (!entry || entry->kind != CompoundFileEntry::Kind::kStream) return std::nullopt;
      if (entry->size > kMaxStreamBytes)
        throw DocumentError(office_messages::kTooLarge, FailureKind::kTooLarge);
      // Straight into the string handed on: no second copy of the stream.
      std::string data;
      file.readStreamInto(
          *entry,
          [&data](std::size_t size) {
            data.resize(size);
            return reinterpret_cast<std::uint8_t*>(data.data());
          },
          kMaxStreamBytes);
      return data;
    };
    return wordBinaryMainText(stream, streams, stories);
  }
  // A Microsoft Works word-processor document: its own text streams.
  if (std::optional<std::u16string> text = worksDocumentText(file)) return std::move(*text);
  throw DocumentError(office_messages::kUnknownFormat);
}

}  // namespace

std::u16string compoundDocumentText(std::string_view bytes, StoryMarks* stories) {
  try {
    return documentText(CompoundFile::openBytes(std::string(bytes)), stories);
  } catch (const CompoundFileError& e) {
    throw DocumentError(std::string(office_messages::kDamaged) + e.what(), kindOf(e));
  }
}

std::u16string compoundDocumentTextOfFile(const std::string& path, StoryMarks* stories) {
  try {
    // Read where it lies: the streams are taken from the file one by one.
    return documentText(CompoundFile::openFile(path), stories);
  } catch (const CompoundFileError& e) {
    throw DocumentError(std::string(office_messages::kDamaged) + e.what(), kindOf(e));
  }
}

}  // namespace lorvane::office
