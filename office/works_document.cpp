// Works 4 keeps a document's text in its "MN0" stream: a 256-byte header, then the
// text as 8-bit characters of the Windows Western code page up to the offset the
// header gives at 0x26. Paragraphs end in CR LF; a few control characters stand for
// objects, fields and special hyphens.
#include "office/works_document.h"

#include <cstdint>
#include <vector>

#include "office/document_loader.h"
#include "office/main_text.h"
#include "office/office_messages.h"
#include "platform/byte_cursor.h"
#include "platform/text_codec.h"

namespace lorvane::office {
namespace {

// A Works document's text stream holds its text, formatting and pictures; 256 MB is
// far beyond any real one and keeps a hostile file's stream and text within bounds.
constexpr std::uint64_t kMaxStreamBytes = std::uint64_t{256} << 20;
constexpr std::size_t kWorks4TextStart = 0x100;
constexpr std::size_t kWorks4TextEnd = 0x26;  // where the header keeps the end of the text
constexpr int kWorksCodePage = 1252;

// Streams that only Works documents have, of the forms that are not read.
constexpr std::string_view kOtherWorksStreams[] = {"MM", "CONTENTS", "MatOST"};

[[noreturn]] void damaged(const std::string& why) {
  throw DocumentError(std::string(office_messages::kDamaged) + why);
}

std::vector<std::uint8_t> readWhole(const CompoundFile& file, const CompoundFileEntry& entry) {
  if (entry.size > kMaxStreamBytes)
    throw DocumentError(office_messages::kTooLarge, FailureKind::kTooLarge);
  return file.readStream(entry, kMaxStreamBytes);
}

// The searched text of Works characters: CR LF and lone CR or LF end a paragraph, a
// tab stays, a page break is a form feed; the non-breaking hyphen is a hyphen, the
// optional one and the marks of objects and fields are left out.
std::u16string worksText(std::u16string_view chars) {
  std::u16string out;
  out.reserve(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    char16_t c = chars[i];
    if (c == u'\r') {
      out.push_back(u'\r');
      if (i + 1 < chars.size() && chars[i + 1] == u'\n') ++i;
    } else if (c == u'\n') {
      out.push_back(u'\r');
    } else if (c == u'\t' || c == u'\f') {
      out.push_back(c);
    } else if (c == 0x1E) {
      out.push_back(u'-');
    } else if (c >= 0x20) {
      out.push_back(c);
    }
  }
  requireMainTextFits(out.size());
  return out;
}

std::u16string works4Text(const std::vector<std::uint8_t>& stream) {
  if (stream.size() < kWorks4TextStart) damaged("the Works text stream is shorter than its header");
  std::size_t end = ByteCursor(stream).u32At(kWorks4TextEnd);
  if (end < kWorks4TextStart || end > stream.size())
    damaged("the end of the Works text lies outside its stream");
  std::span<const std::uint8_t> bytes(stream.data() + kWorks4TextStart, end - kWorks4TextStart);
  requireMainTextFits(bytes.size());
  return worksText(decodeCodePage(bytes, kWorksCodePage));
}

}  // namespace

std::optional<std::u16string> worksDocumentText(const CompoundFile& file) {
  if (auto mn0 = file.find(std::string_view("MN0"));
      mn0 && mn0->kind == CompoundFileEntry::Kind::kStream)
    return works4Text(readWhole(file, *mn0));
  for (std::string_view name : kOtherWorksStreams)
    if (file.find(name))
      throw DocumentError(office_messages::kWorksFormat, FailureKind::kUnsupported);
  return std::nullopt;
}

}  // namespace lorvane::office
