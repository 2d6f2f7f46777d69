#include "office/document_loader.h"
#include "office/office_messages.h"

namespace lorvane::office {

std::u16string packageDocumentText(std::string_view) {
  throw DocumentError(office_messages::kNoReaderForPackages);
}

}  // namespace lorvane::office
