#include "core/match_file.h"

#include <optional>
#include <string_view>

#include "isolation/reader_helpers.h"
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
#include "platform/text_codec.h"

namespace lorvane {
namespace {

bool wordOrWps(const std::string& path, const std::u16string& texts) {
  return wordAvailableFlag.load() ? findinword(path, texts) : findinwps(path, texts);
}

struct ExtensionEntry {
  const char16_t* extension;
  ContentMatcher matcher;
  // Set: the matcher runs in the calling thread's reader helper process, where a
  // crash, a hang or exhausted memory costs only the file, and where PDFium and the
  // document servers, which are not thread-safe, serve that thread alone.
  std::optional<ReaderKind> helper;
};

const ExtensionEntry kExtensions[] = {
    {u".DOC", wordOrWps, ReaderKind::kWordOrWps},
    {u".DOCX", wordOrWps, ReaderKind::kWordOrWps},
    {u".WPS", findinwps, ReaderKind::kWps},
    {u".XLS", findinexcel, ReaderKind::kExcel},
    {u".XLSX", findinexcel, ReaderKind::kExcel},
    {u".PDF", findinpdf, ReaderKind::kPdf},
    {u".TXT", findintxt, std::nullopt},
    // Further kinds, reached through a custom extension (or a result list).
    {u".PPTX", findinslides, ReaderKind::kSlides},
    {u".PPSX", findinslides, ReaderKind::kSlides},
    {u".POTX", findinslides, ReaderKind::kSlides},
    {u".PPT", findinslides, ReaderKind::kSlides},
    {u".PPS", findinslides, ReaderKind::kSlides},
    {u".DPS", findinslides, ReaderKind::kSlides},
    {u".ODT", findinopendocument, ReaderKind::kOpenDocument},
    {u".ODP", findinopendocument, ReaderKind::kOpenDocument},
    {u".OTT", findinopendocument, ReaderKind::kOpenDocument},
    {u".OTP", findinopendocument, ReaderKind::kOpenDocument},
    {u".FODT", findinopendocument, ReaderKind::kOpenDocument},
    {u".FODP", findinopendocument, ReaderKind::kOpenDocument},
    {u".ODS", findinods, ReaderKind::kOpenDocumentSheet},
    {u".OTS", findinods, ReaderKind::kOpenDocumentSheet},
    {u".FODS", findinods, ReaderKind::kOpenDocumentSheet},
    {u".ET", findinexcel, ReaderKind::kExcel},
    {u".ETT", findinexcel, ReaderKind::kExcel},
    {u".RTF", findinrtf, ReaderKind::kRtf},
    {u".OFD", findinofd, ReaderKind::kOfd},
};

const ExtensionEntry kTextEntry{u"", findintxt, std::nullopt};

const ExtensionEntry& entryFor(const std::string& path) {
  std::size_t slash = path.rfind(kPathSeparator);
  std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return kTextEntry;
  std::u16string ext = utf8ToUtf16(std::string_view(path).substr(dot));
  upperCaseInPlace(ext);
  for (const ExtensionEntry& e : kExtensions)
    if (ext == e.extension) return e;
  return kTextEntry;
}

}  // namespace

ContentMatcher chooseMatcher(const std::string& path) {
  return entryFor(path).matcher;
}

MatchOutcome matchFile(const Tfileinfo& file, bool knownRegular, const std::u16string& texts,
                       bool matchCase, const std::function<bool()>& cancelled) {
  MatchOutcome outcome;
  FailureLog::Capture capture(failureLog(), outcome.failures);
  const ExtensionEntry& entry = entryFor(file.name);
  const bool text = entry.matcher == findintxt;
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
  outcome.found = entry.helper ? matchInHelper(*entry.helper, file.name, texts)
                               : entry.matcher(file.name, texts);
  return outcome;
}

}  // namespace lorvane
