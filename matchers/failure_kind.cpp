#include "matchers/failure_kind.h"

#include <new>
#include <string>
#include <vector>

#include "matchers/document_kind.h"
#include "matchers/failure_log.h"
#include "matchers/failure_messages.h"
#include "ofd/ofd_messages.h"
#include "office/office_messages.h"
#include "opendocument/opendocument_messages.h"
#include "package/package_messages.h"
#include "pdf/pdf_error.h"
#include "platform/byte_cursor.h"
#include "platform/random_access_source.h"
#include "presentation/presentation_messages.h"
#include "spreadsheet/biff/biff_messages.h"
#include "spreadsheet/messages.h"
#include "spreadsheet/xlsx/xlsx_messages.h"

namespace lorvane {
namespace {

constexpr std::array<const char*, kFailureKinds.size()> kLabels = {
    "加密", "损坏", "不支持", "过大", "超时", "读取出错", "无文字层", "其他"};
constexpr std::array<const char*, kFailureKinds.size()> kNames = {
    "encrypted", "damaged",    "unsupported",   "too-large",
    "timed-out", "read-error", "no-text-layer", "other"};

// How a rule's text is looked for in a reason.
enum class Match {
  kWhole,     // the reason is the text
  kContains,  // the text's fixed pieces (around its "%d" and "%s") occur in order
};

struct Rule {
  std::string text;
  Match match;
  FailureKind kind;
};

// The fixed pieces of a message that may hold "%d", "%s" or "%.4X"-style fields.
std::vector<std::string_view> fixedPieces(std::string_view format) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    std::size_t end = i + 1;
    while (end < format.size() &&
           (format[end] == '.' || (format[end] >= '0' && format[end] <= '9')))
      ++end;
    if (end == format.size()) break;
    if (i > start) pieces.push_back(format.substr(start, i - start));
    start = end + 1;
    i = end;
  }
  if (start < format.size()) pieces.push_back(format.substr(start));
  return pieces;
}

bool matches(const Rule& rule, std::string_view reason) {
  if (rule.match == Match::kWhole) return reason == rule.text;
  std::size_t at = 0;
  for (std::string_view piece : fixedPieces(rule.text)) {
    at = reason.find(piece, at);
    if (at == std::string_view::npos) return false;
    at += piece.size();
  }
  return true;
}

// The texts the readers give, each with its kind. The first rule that matches
// decides, so a cause is listed before the wrappings it comes in: "the document is
// damaged: the ZIP package inflates to more than 1024 MB" is too large, and "the file
// could not be read: Cannot open file ..." a read error whatever the path says.
const std::vector<Rule>& rules() {
  using K = FailureKind;
  constexpr Match kIn = Match::kContains;
  static const std::vector<Rule> table = {
      // The file could not be opened or read: the system's reason follows.
      {office_messages::kCannotReadFile, kIn, K::kReadError},
      {presentation_messages::kCannotReadFile, kIn, K::kReadError},
      {ofd_messages::kCannotReadFile, kIn, K::kReadError},
      {"Cannot open file \"", kIn, K::kReadError},          // FileOpenError
      {"Read error in \"", kIn, K::kReadError},             // FileReadError
      {"Cannot read compound file: ", kIn, K::kReadError},  // the compound-file reader
      {pdf_messages::kFileNotFound, Match::kWhole, K::kReadError},

      // A PDF of pictures only.
      {pdf_messages::kNoTextLayer, Match::kWhole, K::kNoTextLayer},

      // Encrypted, with a password or with a scheme that is not read.
      {office_messages::kPasswordProtected, kIn, K::kEncrypted},
      {presentation_messages::kPasswordProtected, kIn, K::kEncrypted},
      {opendocument_messages::kPasswordProtected, kIn, K::kEncrypted},
      {ofd_messages::kPasswordProtected, kIn, K::kEncrypted},
      {biff_messages::kEncryptedPackage, kIn, K::kEncrypted},
      {biff_messages::kUnknownEncryption, kIn, K::kEncrypted},  // XOR obfuscation among them
      {biff_messages::kPasswordMissing, kIn, K::kEncrypted},
      {biff_messages::kPasswordWrong, kIn, K::kEncrypted},
      {pdf_messages::kPassword, kIn, K::kEncrypted},
      {pdf_messages::kSecurity, kIn, K::kEncrypted},

      // Past one of the size and count bounds, or out of memory.
      {office_messages::kTooLarge, kIn, K::kTooLarge},
      {office_messages::kTextTooLarge, kIn, K::kTooLarge},
      {office_messages::kPartTooLarge, kIn, K::kTooLarge},
      {office_messages::kOutOfMemory, kIn, K::kTooLarge},
      {presentation_messages::kTooLarge, kIn, K::kTooLarge},
      {presentation_messages::kTooManySlides, kIn, K::kTooLarge},
      {std::string(ofd_messages::kDamaged) + ofd_messages::kTooMany, kIn, K::kTooLarge},
      {opendocument_messages::kTooManySheets, kIn, K::kTooLarge},
      {xlsx_messages::kWorkbookTooLarge, kIn, K::kTooLarge},
      {xlsx_messages::kTooManyArrayAreas, kIn, K::kTooLarge},
      {"The workbook lists more than %d sheets", kIn, K::kTooLarge},
      {biff_messages::kStreamTooLarge, kIn, K::kTooLarge},
      {xls_messages::kCellBlockTooLarge, kIn, K::kTooLarge},
      {package_messages::kInflatesTooMuch, kIn, K::kTooLarge},
      {package_messages::kTooManyRelationships, kIn, K::kTooLarge},
      {package_messages::kTooManyContentTypes, kIn, K::kTooLarge},
      {package_messages::kTextTooLong, kIn, K::kTooLarge},
      {opendocument_messages::kSheetCut, kIn, K::kTooLarge},
      {failure_messages::kWorkbookOutOfMemory, kIn, K::kTooLarge},
      {"Compound file stream of %d bytes exceeds the limit of", kIn, K::kTooLarge},
      {failure_messages::kTextOutOfMemory, kIn, K::kTooLarge},
      {failure_messages::kReaderOutOfMemory, Match::kWhole, K::kTooLarge},
      {"std::bad_alloc", Match::kWhole, K::kTooLarge},

      // A variant of the format that is not read.
      {biff_messages::kBiff4Workbook, kIn, K::kUnsupported},
      {biff_messages::kEarlyBiffSheetType, kIn, K::kUnsupported},
      {failure_messages::kNoWorksheet, kIn, K::kUnsupported},
      {biff_messages::kInvalidSheetType, kIn, K::kUnsupported},  // macro sheets, VB modules
      {office_messages::kWorksFormat, kIn, K::kUnsupported},
      {office_messages::kWordTooOld, kIn, K::kUnsupported},
      {package_messages::kUnsupportedEncoding, kIn, K::kUnsupported},
      {xlsx_messages::kDateCellsNotSupported, kIn, K::kUnsupported},
      {xlsx_messages::kUnsupportedFormulaCellType, kIn, K::kUnsupported},

      // The reader helper's own reasons (reader crashed, exited, a malformed reply or
      // texts too long for it are no fault of the file's: left to the message's kind).
      {failure_messages::kReaderTimedOut, kIn, K::kTimedOut},

      // Damaged, or not the format its name says.
      {office_messages::kDamaged, kIn, K::kDamaged},
      {office_messages::kUnknownFormat, kIn, K::kDamaged},
      {office_messages::kNotAWordPackage, kIn, K::kDamaged},
      {presentation_messages::kDamaged, kIn, K::kDamaged},
      {presentation_messages::kUnknownFormat, kIn, K::kDamaged},
      {presentation_messages::kNotAPresentationPackage, kIn, K::kDamaged},
      {opendocument_messages::kDamaged, kIn, K::kDamaged},
      {opendocument_messages::kNotOpenDocument, kIn, K::kDamaged},
      {ofd_messages::kDamaged, kIn, K::kDamaged},
      {ofd_messages::kNotOfd, kIn, K::kDamaged},
      {pdf_messages::kFileFormat, kIn, K::kDamaged},
      {pdf_messages::kPageError, kIn, K::kDamaged},
      {pdf_messages::kCannotLoadDocument, kIn, K::kDamaged},
      {pdf_messages::kCannotOpenPage, kIn, K::kDamaged},
      {pdf_messages::kCannotOpenTextPage, Match::kWhole, K::kDamaged},
      {pdf_messages::kCannotStartFind, Match::kWhole, K::kDamaged},
      {biff_messages::kRecordPrefix, kIn, K::kDamaged},
      {biff_messages::kNotExcelWorkbook, kIn, K::kDamaged},
      {xlsx_messages::kXlsxFileReadError, kIn, K::kDamaged},  // neither compound file nor ZIP
      {"Damaged compound file: ", kIn, K::kDamaged},
      {"Not a compound file: ", kIn, K::kDamaged},
      {"read of %d bytes at offset %d runs past the end of", kIn, K::kDamaged},  // ByteCursor
  };
  return table;
}

// What the matcher of a message mostly fails with when the reason is none of the
// readers' known texts: a reader's error is a file it could not make sense of; a
// text file fails only when it cannot be read.
FailureKind kindOfMessage(std::string_view message) {
  if (!message.empty() && message.back() == '|') message.remove_suffix(1);
  auto is = [message](const char* m) {
    std::string_view text(m);
    if (!text.empty() && text.back() == '|') text.remove_suffix(1);
    return message == text;
  };
  for (const DocumentKindRow& row : documentKinds())
    if (is(row.failureMessage)) return row.usualFailure;
  // PDF (the library itself failing to load), finding in an opened document, the
  // word processors, the reader helpers: no fault of the file's.
  return FailureKind::kOther;
}

}  // namespace

const char* failureKindLabel(FailureKind kind) {
  auto i = static_cast<std::size_t>(kind);
  return i < kLabels.size() ? kLabels[i] : kLabels.back();
}

const char* failureKindName(FailureKind kind) {
  auto i = static_cast<std::size_t>(kind);
  return i < kNames.size() ? kNames[i] : kNames.back();
}

std::optional<FailureKind> failureKindNamed(std::string_view name) {
  for (FailureKind k : kFailureKinds)
    if (name == failureKindName(k)) return k;
  return std::nullopt;
}

FailureKind failureKindOf(const std::exception& e, std::string_view message) {
  return kindOf(e).value_or(kindOfMessage(message));
}

FailureKind failureKindOf(std::string_view message, std::string_view reason) {
  for (const Rule& rule : rules())
    if (matches(rule, reason)) return rule.kind;
  return kindOfMessage(message);
}

FailureKind failureKindOfEntry(std::string_view entry) {
  FailureFields fields = splitFailureEntry(entry);
  return failureKindOf(fields.message, fields.reason);
}

}  // namespace lorvane
