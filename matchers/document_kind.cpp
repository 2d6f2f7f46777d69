/*
 * Maps a file name to a document kind, and a kind to the matcher that reads it. A path's last
 * extension is looked up in a constant table, and the row found supplies a plain function pointer
 * through which callers run the content matcher. The table is indexed directly by the enum value,
 * so its order is checked while compiling. The only state that changes at run time is a parallel
 * array of hit finders, filled in through setHitFinder and read through hitFinderOf.
 */
#include "matchers/document_kind.h"

#include <array>
#include <atomic>
#include <string_view>

#include "matchers/excel_matcher.h"
#include "matchers/failure_messages.h"
#include "matchers/ocr_matcher.h"
#include "matchers/ofd_matcher.h"
#include "matchers/office_matcher.h"
#include "matchers/opendocument_matcher.h"
#include "matchers/pdf_matcher.h"
#include "matchers/rtf_matcher.h"
#include "matchers/run_request.h"
#include "matchers/slides_matcher.h"
#include "matchers/text_matcher.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"

namespace lorvane {
namespace {

namespace msg = failure_messages;
using K = FailureKind;

// Entries in these lists must be upper-case and start with the dot: documentKindOf upper-cases
// only the path's extension and then compares for equality, so u".txt" or u"TXT" would match no
// file.
constexpr const char16_t* kTextExtensions[] = {u".TXT"};
constexpr const char16_t* kWordExtensions[] = {u".DOC", u".DOCX"};
constexpr const char16_t* kWpsExtensions[] = {u".WPS"};
constexpr const char16_t* kWorkbookExtensions[] = {u".XLS", u".XLSX", u".ET", u".ETT"};
constexpr const char16_t* kPdfExtensions[] = {u".PDF"};
constexpr const char16_t* kSlidesExtensions[] = {u".PPTX", u".PPSX", u".POTX",
                                                 u".PPT",  u".PPS",  u".DPS"};
constexpr const char16_t* kOpenDocumentExtensions[] = {u".ODT", u".ODP",  u".OTT",
                                                       u".OTP", u".FODT", u".FODP"};
constexpr const char16_t* kOpenDocumentSheetExtensions[] = {u".ODS", u".OTS", u".FODS"};
constexpr const char16_t* kRtfExtensions[] = {u".RTF"};
constexpr const char16_t* kOfdExtensions[] = {u".OFD"};

// These adapters give every matcher the one ContentReader signature, so that a row can hold it as
// a plain pointer.
bool readText(const std::string& path, const RunRequest& request, ReadNotes&) {
  return findintxt(path, request);
}
// The one adapter that passes a note on; the others leave the caller's ReadNotes untouched.
bool readWord(const std::string& path, const RunRequest& request, ReadNotes& notes) {
  return findinword(path, request, notes.wordUnavailable);
}
bool readWps(const std::string& path, const RunRequest& request, ReadNotes&) {
  return findinwps(path, request);
}
bool readWorkbook(const std::string& path, const RunRequest& request, ReadNotes&) {
  return findinexcel(path, request);
}
bool readPdf(const std::string& path, const RunRequest& request, ReadNotes&) {
  return findinpdf(path, request);
}
bool readSlides(const std::string& path, const RunRequest& request, ReadNotes&) {
  return findinslides(path, request);
}
bool readOpenDocument(const std::string& path, const RunRequest& request, ReadNotes&) {
  return findinopendocument(path, request);
}
bool readOpenDocumentSheet(const std::string& path, const RunRequest& request, ReadNotes&) {
  return findinods(path, request);
}
bool readRtf(const std::string& path, const RunRequest& request, ReadNotes&) {
  return findinrtf(path, request);
}
bool readOfd(const std::string& path, const RunRequest& request, ReadNotes&) {
  return findinofd(path, request);
}
bool readImage(const std::string& path, const RunRequest& request, ReadNotes&) {
  return findinimage(path, request);
}

// One row per kind, in the order of DocumentKind.
constexpr DocumentKindRow kRows[] = {
    {DocumentKind::kText, "text", kTextExtensions, readText, msg::kText, K::kReadError, false, 0},
    {DocumentKind::kWordOrWps, "word", kWordExtensions, readWord, msg::kWordOpen, K::kDamaged, true,
     1},
    {DocumentKind::kWps, "wps", kWpsExtensions, readWps, msg::kWpsOpen, K::kDamaged, true, 1},
    {DocumentKind::kWorkbook, "workbook", kWorkbookExtensions, readWorkbook, msg::kExcel,
     K::kDamaged, true, 1},
    {DocumentKind::kPdf, "pdf", kPdfExtensions, readPdf, msg::kPdf, K::kOther, true, 1},
    {DocumentKind::kSlides, "slides", kSlidesExtensions, readSlides, msg::kSlides, K::kDamaged,
     true, 1},
    {DocumentKind::kOpenDocument, "opendocument", kOpenDocumentExtensions, readOpenDocument,
     msg::kOpenDocument, K::kDamaged, true, 1},
    {DocumentKind::kOpenDocumentSheet, "opendocument-sheet", kOpenDocumentSheetExtensions,
     readOpenDocumentSheet, msg::kExcel, K::kDamaged, true, 1},
    {DocumentKind::kRtf, "rtf", kRtfExtensions, readRtf, msg::kRtf, K::kDamaged, true, 2},
    {DocumentKind::kOfd, "ofd", kOfdExtensions, readOfd, msg::kOfd, K::kDamaged, true, 1},
    // No extension of its own: the run chooses it for pictures (documentKindFor).
    {DocumentKind::kImage, "image", {}, readImage, msg::kImage, K::kDamaged, true, 1},
};
static_assert(std::size(kRows) == kDocumentKindCount);

// Evaluated while compiling. If the rows of kRtf (8) and kOfd (9) were swapped, index 8 would hold
// kind 9 and the build would stop, instead of documentKindRow answering with the wrong reader.
constexpr bool rowsInOrder() {
  for (std::size_t i = 0; i < std::size(kRows); ++i)
    if (static_cast<std::size_t>(kRows[i].kind) != i) return false;
  return true;
}
static_assert(rowsInOrder(), "one row per kind, in the order of DocumentKind");

// Indexed by kind like kRows. The elements are atomic, so a finder can be stored while another
// thread loads one, without a lock.
std::array<std::atomic<HitFinder>, kDocumentKindCount> gHitFinders{};

}  // namespace

std::span<const DocumentKindRow> documentKinds() {
  return kRows;
}

// The index is not checked: kind must be one of the enumerators. A number from elsewhere goes
// through documentKindFromByte first.
const DocumentKindRow& documentKindRow(DocumentKind kind) {
  return kRows[static_cast<std::size_t>(kind)];
}

DocumentKind documentKindOf(const std::string& path) {
  std::size_t slash = path.rfind(kPathSeparator);
  std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.rfind('.');
  // A dot before the file name belongs to a folder: with '/' as separator, "dir.d/readme" has
  // nameStart 6 and dot 3, so it is text. A dot that opens the name does count: ".pdf" is a PDF.
  if (dot == std::string::npos || dot < nameStart) return DocumentKind::kText;
  std::u16string ext = utf8ToUtf16(std::string_view(path).substr(dot));
  upperCaseInPlace(ext);
  // The whole extension must match, and the first row that lists it wins. The image row lists
  // none, so kImage never comes from here.
  for (const DocumentKindRow& row : kRows)
    for (const char16_t* e : row.extensions)
      if (ext == e) return row.kind;
  return DocumentKind::kText;
}

DocumentKind documentKindFor(const std::string& path, bool ocr) {
  const DocumentKind kind = documentKindOf(path);
  // Pictures are looked for only among files that fell through to text, so an extension listed in
  // the table keeps its kind with or without OCR.
  if (kind == DocumentKind::kText && ocr && isPictureFile(path)) return DocumentKind::kImage;
  return kind;
}

std::optional<DocumentKind> documentKindFromByte(std::uint8_t byte) {
  // Checked before the cast, since the result is used as an array index: 0 to 10 pass, 11 and
  // above are refused.
  if (byte >= kDocumentKindCount) return std::nullopt;
  return static_cast<DocumentKind>(byte);
}

// A second call for the same kind replaces the earlier finder.
void setHitFinder(DocumentKind kind, HitFinder finder) {
  gHitFinders[static_cast<std::size_t>(kind)].store(finder);
}

// The caller has to test the pointer before calling through it.
HitFinder hitFinderOf(DocumentKind kind) {
  return gHitFinders[static_cast<std::size_t>(kind)].load();
}

}  // namespace lorvane
