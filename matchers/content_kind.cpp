#include "matchers/content_kind.h"

#include <cstring>
#include <exception>
#include <memory>
#include <string_view>

#include "opendocument/odf_package.h"
#include "package/byte_stream.h"
#include "package/zip_archive.h"
#include "platform/compound_file.h"
#include "platform/random_access_source.h"

namespace lorvane {
namespace {

// A content-types part longer than this is not looked into.
constexpr std::size_t kMaxContentTypesBytes = std::size_t{4} << 20;

// Set while a file is searched as its content: no second hand-over.
thread_local bool tHandingOver = false;

bool spreadsheetMediaType(std::string_view type) {
  return type.rfind("application/vnd.oasis.opendocument.spreadsheet", 0) == 0;
}

std::optional<DocumentKind> openDocumentKind(std::shared_ptr<const RandomAccessSource> source) {
  try {
    std::optional<opendocument::OdfDocument> doc = opendocument::OdfDocument::open(source);
    if (!doc) return std::nullopt;
    return spreadsheetMediaType(doc->mimeType()) ? DocumentKind::kOpenDocumentSheet
                                                 : DocumentKind::kOpenDocument;
  } catch (const opendocument::OdfError&) {
    return DocumentKind::kOpenDocument;  // encrypted or damaged: its reader says which
  }
}

// The kind of an Office Open XML package by the content type of its main part.
std::optional<DocumentKind> officePackageKind(const TXLSZipArchive& archive) {
  int types = archive.Find("[Content_Types].xml");
  if (types < 0) return std::nullopt;
  auto in = archive.openMember(static_cast<std::size_t>(types));
  std::string text = readWholeStream(*in, kMaxContentTypesBytes, "[Content_Types].xml");
  // Main parts: "...wordprocessingml.document.main+xml", "...ms-excel.sheet.macroEnabled
  // .main+xml", "...presentationml.slideshow.main+xml" and their kin.
  for (std::size_t at = text.find(".main+xml"); at != std::string::npos;
       at = text.find(".main+xml", at + 1)) {
    std::size_t quote = text.find_last_of("\"'", at);
    if (quote == std::string::npos) continue;
    std::string_view type(text.data() + quote + 1, at - quote - 1);
    if (type.find("wordprocessingml.") != std::string_view::npos ||
        type.find("ms-word.") != std::string_view::npos)
      return DocumentKind::kWordOrWps;
    if (type.find("spreadsheetml.") != std::string_view::npos ||
        type.find("ms-excel.") != std::string_view::npos)
      return DocumentKind::kWorkbook;
    if (type.find("presentationml.") != std::string_view::npos ||
        type.find("ms-powerpoint.") != std::string_view::npos)
      return DocumentKind::kSlides;
  }
  // No main part declared: the name of the part the package root points at.
  int rels = archive.Find("_rels/.rels");
  if (rels < 0) return std::nullopt;
  auto relsIn = archive.openMember(static_cast<std::size_t>(rels));
  std::string relsText = readWholeStream(*relsIn, kMaxContentTypesBytes, "_rels/.rels");
  std::size_t type = relsText.find("/officeDocument\"");
  if (type == std::string::npos) return std::nullopt;
  std::size_t end = relsText.find('>', type);
  std::size_t begin = relsText.rfind('<', type);
  if (begin == std::string::npos || end == std::string::npos) return std::nullopt;
  std::string_view element(relsText.data() + begin, end - begin);
  if (element.find("presentation.xml") != std::string_view::npos) return DocumentKind::kSlides;
  if (element.find("document.xml") != std::string_view::npos) return DocumentKind::kWordOrWps;
  if (element.find("workbook.xml") != std::string_view::npos) return DocumentKind::kWorkbook;
  return std::nullopt;
}

std::optional<DocumentKind> packageKind(std::shared_ptr<const RandomAccessSource> source) {
  TXLSZipArchive archive;
  archive.loadFromSource(source);
  if (archive.endRecordOffset() < 0) return std::nullopt;
  if (archive.Find("OFD.xml") >= 0) return DocumentKind::kOfd;
  if (archive.Find("mimetype") >= 0 || archive.Find("content.xml") >= 0)
    return openDocumentKind(std::move(source));
  return officePackageKind(archive);
}

std::optional<DocumentKind> compoundFileKind(const std::string& path) {
  CompoundFile file = CompoundFile::openFile(path);
  if (file.find(std::string_view("Workbook")) || file.find(std::string_view("Book")))
    return DocumentKind::kWorkbook;
  if (file.find(std::string_view("WordDocument"))) return DocumentKind::kWordOrWps;
  if (file.find(std::string_view("PowerPoint Document"))) return DocumentKind::kSlides;
  return std::nullopt;
}

}  // namespace

std::optional<DocumentKind> documentKindOfContent(const std::string& path) {
  try {
    auto source = std::make_shared<FileSource>(path);
    char head[8] = {};
    std::size_t got = source->readAt(0, head, sizeof head);
    std::string_view h(head, got);
    if (h.substr(0, 4) == std::string_view("PK\x03\x04", 4)) return packageKind(source);
    if (h.substr(0, 4) == std::string_view("\xD0\xCF\x11\xE0", 4)) return compoundFileKind(path);
    if (h.substr(0, 5) == "{\\rtf") return DocumentKind::kRtf;
    if (h.substr(0, 5) == "%PDF-") return DocumentKind::kPdf;
    return openDocumentKind(std::move(source));  // a flat file, or nothing
  } catch (const std::exception&) {
    return std::nullopt;  // unreadable or damaged: the own reader's entry stands
  }
}

DocumentKind searchedKindOf(const std::string& path) {
  const DocumentKind own = documentKindOf(path);
  switch (own) {
    case DocumentKind::kText:  // plain text, Word, WPS and PDF hand nothing over
    case DocumentKind::kWordOrWps:
    case DocumentKind::kWps:
    case DocumentKind::kPdf:
      return own;
    default:
      break;
  }
  std::optional<DocumentKind> content = documentKindOfContent(path);
  if (!content) return own;
  // The OpenDocument text reader reads a spreadsheet's paragraphs itself.
  if (own == DocumentKind::kOpenDocument && *content == DocumentKind::kOpenDocumentSheet)
    return own;
  return *content;
}

std::optional<bool> findAsItsContent(DocumentKind own, const std::string& path,
                                     const RunRequest& request) {
  if (tHandingOver) return std::nullopt;
  std::optional<DocumentKind> kind = documentKindOfContent(path);
  if (!kind || *kind == own) return std::nullopt;
  // A document of the Word family counts as its own for both of its matchers.
  if (*kind == DocumentKind::kWordOrWps &&
      (own == DocumentKind::kWordOrWps || own == DocumentKind::kWps))
    return std::nullopt;
  tHandingOver = true;
  struct Reset {
    ~Reset() { tHandingOver = false; }
  } reset;
  // Text is no kind the bytes show; WPS documents show as the Word family.
  if (*kind == DocumentKind::kText || *kind == DocumentKind::kWps) return std::nullopt;
  // What the reader notes (a Word that fails to start) concerns this file alone.
  ReadNotes notes;
  return documentKindRow(*kind).read(path, request, notes);
}

}  // namespace lorvane
