/*
 * Answers for packages and Word XML with a refusal: the readers throw DocumentError, and
 * looksLikeWordXml returns false, so loadDocumentBytes moves on to its HTML, binary and plain-text
 * checks.
 */
#include "office/document_loader.h"
#include "office/office_messages.h"

namespace lorvane::office {

std::u16string packageDocumentText(std::string_view) {
  throw DocumentError(office_messages::kNoReaderForPackages);
}

std::u16string packageDocumentTextOfFile(const std::string&) {
  throw DocumentError(office_messages::kNoReaderForPackages);
}

bool looksLikeWordXml(std::string_view) {
  return false;
}

std::u16string wordXmlText(std::string_view) {
  throw DocumentError(office_messages::kNoReaderForPackages);
}

}  // namespace lorvane::office
