/*
 * Picks a file's kind from the last extension in its name: the extension is cut out of the path,
 * upper-cased and looked up in a fixed table. The file itself is never opened, and whatever the
 * table lacks comes out as plain text.
 */
#include "matchers/document_kind.h"

#include <string_view>

#include "platform/file_system.h"
#include "platform/text_codec.h"

namespace lorvane {
namespace {

struct ExtensionKind {
  const char16_t* extension;
  DocumentKind kind;
};

// Entries carry the dot and stand in upper case, because the lookup compares them exactly with an
// upper-cased extension; a lower-case entry would never match.
constexpr ExtensionKind kExtensions[] = {
    {u".DOC", DocumentKind::kWordOrWps},
    {u".DOCX", DocumentKind::kWordOrWps},
    {u".WPS", DocumentKind::kWps},
    {u".XLS", DocumentKind::kWorkbook},
    {u".XLSX", DocumentKind::kWorkbook},
    {u".PDF", DocumentKind::kPdf},
    {u".TXT", DocumentKind::kText},
    {u".PPTX", DocumentKind::kSlides},
    {u".PPSX", DocumentKind::kSlides},
    {u".POTX", DocumentKind::kSlides},
    {u".PPT", DocumentKind::kSlides},
    {u".PPS", DocumentKind::kSlides},
    {u".DPS", DocumentKind::kSlides},
    {u".ODT", DocumentKind::kOpenDocument},
    {u".ODP", DocumentKind::kOpenDocument},
    {u".OTT", DocumentKind::kOpenDocument},
    {u".OTP", DocumentKind::kOpenDocument},
    {u".FODT", DocumentKind::kOpenDocument},
    {u".FODP", DocumentKind::kOpenDocument},
    {u".ODS", DocumentKind::kOpenDocumentSheet},
    {u".OTS", DocumentKind::kOpenDocumentSheet},
    {u".FODS", DocumentKind::kOpenDocumentSheet},
    {u".ET", DocumentKind::kWorkbook},
    {u".ETT", DocumentKind::kWorkbook},
    {u".RTF", DocumentKind::kRtf},
    {u".OFD", DocumentKind::kOfd},
};

}  // namespace

DocumentKind documentKindOf(const std::string& path) {
  std::size_t slash = path.rfind(kPathSeparator);
  std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.rfind('.');
  // A dot before the name belongs to a folder: in "/a.b/notes" the dot is at 2 and the name starts
  // at 5, so the file is text.
  if (dot == std::string::npos || dot < nameStart) return DocumentKind::kText;
  std::u16string ext = utf8ToUtf16(std::string_view(path).substr(dot));
  upperCaseInPlace(ext);
  for (const ExtensionKind& e : kExtensions)
    if (ext == e.extension) return e.kind;
  return DocumentKind::kText;
}

}  // namespace lorvane
