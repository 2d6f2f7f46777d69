// Word binary and WPS Writer documents inside a compound file, and the other
// things a compound file under a document name may turn out to be.
#include <vector>

#include "office/document_loader.h"
#include "office/office_messages.h"
#include "office/word_binary.h"
#include "platform/compound_file.h"

namespace lorvane::office {
namespace {

// Bytes read from one stream; a document larger than this is not a real one.
constexpr std::uint64_t kMaxStreamBytes = kMaxDocumentBytes;

// Streams of Microsoft Works word-processor files.
constexpr std::string_view kWorksStreams[] = {"MM", "MN0", "CONTENTS", "MatOST"};

}  // namespace

std::u16string compoundDocumentText(std::string_view bytes) {
  try {
    CompoundFile file =
        CompoundFile::openBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    // A Word 2007+ document encrypted with a password is a compound file that
    // holds the encrypted package.
    if (file.find(std::string_view("EncryptedPackage")) ||
        file.find(std::string_view("EncryptionInfo")))
      throw DocumentError(office_messages::kPasswordProtected);
    if (auto word = file.find(std::string_view("WordDocument"))) {
      std::vector<std::uint8_t> stream = file.readStream(*word, kMaxStreamBytes);
      if (!looksLikeWordBinary(stream)) throw DocumentError(office_messages::kUnknownFormat);
      return wordBinaryMainText(
          stream, [&file](std::string_view name) -> std::optional<std::string> {
            auto entry = file.find(name);
            if (!entry || entry->kind != CompoundFileEntry::Kind::kStream) return std::nullopt;
            std::vector<std::uint8_t> data = file.readStream(*entry, kMaxStreamBytes);
            return std::string(data.begin(), data.end());
          });
    }
    for (std::string_view name : kWorksStreams)
      if (file.find(name)) throw DocumentError(office_messages::kWorksFormat);
    throw DocumentError(office_messages::kUnknownFormat);
  } catch (const CompoundFileError& e) {
    throw DocumentError(std::string(office_messages::kDamaged) + e.what());
  }
}

}  // namespace lorvane::office
