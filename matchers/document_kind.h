// The registry of document kinds: one row per kind with the extensions that name
// it, its reader (the content matcher), the message its failure entries carry and
// whether it is read in a reader helper. The search, the reader helpers and the hit
// finders all choose by it, and a kind travels between the processes as itself
// (its byte, documentKindFromByte). Adding a kind is one row here and one reader.
//
// Detection: a file's kind is named by its extension (compared without case; any
// other extension, or none, is text); inside a kind, the reader tells the variants
// apart by the file's bytes (an Excel 97-2003 file saved as .xlsx is still read).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/reader_error.h"

namespace lorvane {

namespace hits {
struct HitRequest;
class HitCollector;
}  // namespace hits

enum class DocumentKind : std::uint8_t {
  kText,               // .TXT and every extension not listed, or none
  kWordOrWps,          // .DOC, .DOCX: Word while it is available, else WPS
  kWps,                // .WPS
  kWorkbook,           // .XLS, .XLSX, and the WPS spreadsheets .ET, .ETT
  kPdf,                // .PDF
  kSlides,             // .PPTX, .PPSX, .POTX, .PPT, .PPS, .DPS
  kOpenDocument,       // .ODT, .ODP, .OTT, .OTP, .FODT, .FODP
  kOpenDocumentSheet,  // .ODS, .OTS, .FODS
  kRtf,                // .RTF
  kOfd,                // .OFD
  kImage,              // pictures, read for their text only with the OCR option
};
inline constexpr std::size_t kDocumentKindCount = 11;

struct RunRequest;

// What a reader tells besides its answer.
struct ReadNotes {
  // No Word could be attached to or started for the file: the later ".doc" and
  // ".docx" files of the run go to WPS.
  bool wordUnavailable = false;
};

// A content matcher: true when the file at path holds one of the request's texts;
// what goes wrong becomes failure-log entries.
using ContentReader = bool (*)(const std::string& path, const RunRequest& request,
                               ReadNotes& notes);
// Where a file's texts occur; filled in by the hit finders' layer (setHitFinder).
using HitFinder = void (*)(const std::string& path, const hits::HitRequest& request,
                           hits::HitCollector& out);

struct DocumentKindRow {
  DocumentKind kind;
  const char* name;                             // for diagnostics and tests: "pdf", "workbook"
  std::span<const char16_t* const> extensions;  // upper-case, with the dot: u".PDF"
  ContentReader read;
  // The message of the entries its reader writes when a reader's error escapes it
  // (failure_messages); for Word and WPS, the open message of the server tried first.
  const char* failureMessage;
  // What an error that carries no kind of its own is taken for.
  FailureKind usualFailure;
  // Read in a reader helper process (every kind but text): a crash, a hang or
  // exhausted memory costs only the file.
  bool inHelper;
  // The version of what the reader yields, kept with its units in the text cache:
  // raise it whenever the reader's output could change, so that units kept by an
  // older reader are read again. 0: never kept (plain text is searched at disk speed).
  std::uint16_t readerVersion;
};

// Every row, in the order of DocumentKind.
std::span<const DocumentKindRow> documentKinds();
const DocumentKindRow& documentKindRow(DocumentKind kind);
// The kind of the file at path by its extension, compared without case; the further
// kinds (presentations, OpenDocument, WPS spreadsheets, RTF, OFD) are reached through
// a custom extension or a result list.
DocumentKind documentKindOf(const std::string& path);
// The kind a run reads the file as: documentKindOf's, except that with the OCR option
// a picture file (.JPG, .JPEG, .PNG, .TIF, .TIFF, .BMP) is kImage, not text.
DocumentKind documentKindFor(const std::string& path, bool ocr);
// The kind a byte names, as documentKindByte gives it; nullopt for any other byte.
std::optional<DocumentKind> documentKindFromByte(std::uint8_t byte);
inline std::uint8_t documentKindByte(DocumentKind kind) {
  return static_cast<std::uint8_t>(kind);
}

// The hit finder column: set by the hit finders' layer for each kind, read by
// hitFinderOf (nullptr until set).
void setHitFinder(DocumentKind kind, HitFinder finder);
HitFinder hitFinderOf(DocumentKind kind);

}  // namespace lorvane
