#include "core/match_file.h"

#include "isolation/reader_helpers.h"
#include "matchers/document_kind.h"
#include "matchers/excel_matcher.h"
#include "matchers/failure_log.h"
#include "matchers/ofd_matcher.h"
#include "matchers/office_matcher.h"
#include "matchers/opendocument_matcher.h"
#include "matchers/pdf_matcher.h"
#include "matchers/rtf_matcher.h"
#include "matchers/shared_flags.h"
#include "matchers/slides_matcher.h"
#include "matchers/text_matcher.h"
#include "platform/file_system.h"

namespace lorvane {
namespace {

bool wordOrWps(const std::string& path, const std::u16string& texts) {
  return wordAvailableFlag.load() ? findinword(path, texts) : findinwps(path, texts);
}

// The reader helper request for a document (every kind but text): in the calling
// thread's helper process a crash, a hang or exhausted memory costs only the file,
// and PDFium and the document servers, which are not thread-safe, serve that thread
// alone.
ReaderKind readerKindOf(DocumentKind kind) {
  switch (kind) {
    case DocumentKind::kWordOrWps:
      return ReaderKind::kWordOrWps;
    case DocumentKind::kWps:
      return ReaderKind::kWps;
    case DocumentKind::kWorkbook:
      return ReaderKind::kExcel;
    case DocumentKind::kPdf:
      return ReaderKind::kPdf;
    case DocumentKind::kSlides:
      return ReaderKind::kSlides;
    case DocumentKind::kOpenDocument:
      return ReaderKind::kOpenDocument;
    case DocumentKind::kOpenDocumentSheet:
      return ReaderKind::kOpenDocumentSheet;
    case DocumentKind::kRtf:
      return ReaderKind::kRtf;
    case DocumentKind::kOfd:
      return ReaderKind::kOfd;
    case DocumentKind::kText:
      break;
  }
  return ReaderKind::kPdf;  // not reached: text is read in the thread itself
}

}  // namespace

ContentMatcher chooseMatcher(const std::string& path) {
  switch (documentKindOf(path)) {
    case DocumentKind::kText:
      return findintxt;
    case DocumentKind::kWordOrWps:
      return wordOrWps;
    case DocumentKind::kWps:
      return findinwps;
    case DocumentKind::kWorkbook:
      return findinexcel;
    case DocumentKind::kPdf:
      return findinpdf;
    case DocumentKind::kSlides:
      return findinslides;
    case DocumentKind::kOpenDocument:
      return findinopendocument;
    case DocumentKind::kOpenDocumentSheet:
      return findinods;
    case DocumentKind::kRtf:
      return findinrtf;
    case DocumentKind::kOfd:
      return findinofd;
  }
  return findintxt;
}

MatchOutcome matchFile(const Tfileinfo& file, bool knownRegular, const std::u16string& texts,
                       bool matchCase, const std::function<bool()>& cancelled) {
  MatchOutcome outcome;
  FailureLog::Capture capture(failureLog(), outcome.failures);
  const DocumentKind kind = documentKindOf(file.name);
  const bool text = kind == DocumentKind::kText;
  // Text is most of the files of a large run: one that was regular when collected is
  // opened at once, and the failed open tells a file that vanished since.
  if (!(text && knownRegular) && !isRegularFile(file.name)) return outcome;
  if (text) {
    outcome.found = findintxtInCandidate(file.name, texts, matchCase);
    return outcome;
  }
  // An abandoned run starts no further document.
  if (cancelled && cancelled()) {
    outcome.searched = false;
    return outcome;
  }
  outcome.found = matchInHelper(readerKindOf(kind), file.name, texts);
  return outcome;
}

}  // namespace lorvane
