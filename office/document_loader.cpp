#include "office/document_loader.h"

#include <cstring>

#include "office/html_reader.h"
#include "office/office_messages.h"
#include "office/rtf_reader.h"
#include "platform/file_system.h"

namespace lorvane::office {
namespace {

constexpr char kCompoundMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Binary content that is none of the formats we know. Text files (UTF-16 ones
// carry a byte-order mark) hold no NUL bytes.
bool looksBinary(std::string_view bytes) {
  // UTF-16 text must leave here first: its ASCII characters each carry a zero byte, which the
  // search below would take for binary.
  if (startsWith(bytes, "\xFF\xFE") || startsWith(bytes, "\xFE\xFF")) return false;
  return std::memchr(bytes.data(), 0, std::min<std::size_t>(bytes.size(), 4096)) != nullptr;
}

bool isCompoundFile(std::string_view head) {
  // The explicit 8 keeps the literal's terminating NUL out of the comparison.
  return startsWith(head, std::string_view(kCompoundMagic, 8));
}

bool isZipArchive(std::string_view head) {
  return startsWith(head, "PK\x03\x04") || startsWith(head, std::string_view("PK\x05\x06", 4));
}

}  // namespace

MainText loadDocumentBytes(std::string_view bytes, bool otherStories) {
  StoryMarks stories;
  StoryMarks* marks = otherStories ? &stories : nullptr;
  if (isCompoundFile(bytes)) {
    std::u16string text = compoundDocumentText(bytes, marks);
    return MainText(std::move(text), std::move(stories));
  }
  if (isZipArchive(bytes)) {
    std::u16string text = packageDocumentText(bytes, marks);
    return MainText(std::move(text), std::move(stories));
  }
  if (looksLikeRtf(bytes)) {
    std::u16string text = rtfMainText(bytes, marks);
    return MainText(std::move(text), std::move(stories));
  }
  // Word for Windows 2.0 and older wrote their header straight into the file.
  if (startsWith(bytes, "\xDB\xA5") || startsWith(bytes, "\x9B\xA5") ||
      startsWith(bytes, "\x9C\xA5"))
    throw DocumentError(office_messages::kWordTooOld, FailureKind::kUnsupported);
  if (looksLikeWordXml(bytes)) return MainText(wordXmlText(bytes));
  if (looksLikeHtml(bytes)) return MainText(htmlMainText(bytes));
  if (looksBinary(bytes)) throw DocumentError(office_messages::kUnknownFormat);
  return MainText(plainMainText(bytes));
}

MainText loadDocument(const std::string& path, bool otherStories) {
  InputFile file;
  std::string error;
  if (!file.open(path, error))
    throw DocumentError(std::string(office_messages::kCannotReadFile) + error,
                        FailureKind::kReadError);
  char head[8];
  std::int64_t n = file.readAt(0, head, sizeof head, error);
  if (n < 0)
    throw DocumentError(std::string(office_messages::kCannotReadFile) + error,
                        FailureKind::kReadError);
  std::string_view first(head, static_cast<std::size_t>(n));
  StoryMarks stories;
  StoryMarks* marks = otherStories ? &stories : nullptr;
  if (isCompoundFile(first)) {
    std::u16string text = compoundDocumentTextOfFile(path, marks);
    return MainText(std::move(text), std::move(stories));
  }
  if (isZipArchive(first)) {
    std::u16string text = packageDocumentTextOfFile(path, marks);
    return MainText(std::move(text), std::move(stories));
  }
  std::string bytes;
  switch (file.readAll(bytes, kMaxDocumentBytes, error)) {
    case InputFile::ReadResult::kRead:
      break;
    case InputFile::ReadResult::kTooLarge:
      throw DocumentError(office_messages::kTooLarge, FailureKind::kTooLarge);
    case InputFile::ReadResult::kFailed:
      throw DocumentError(std::string(office_messages::kCannotReadFile) + error,
                          FailureKind::kReadError);
  }
  return loadDocumentBytes(bytes, otherStories);
}

}  // namespace lorvane::office
