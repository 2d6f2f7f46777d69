#include "core/match_file.h"

#include <mutex>
#include <string_view>

#include "matchers/excel_matcher.h"
#include "matchers/exclusive_reader.h"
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
  bool exclusive;  // the reader is not thread-safe
};

const ExtensionEntry kExtensions[] = {
    {u".DOC", wordOrWps, true},    {u".DOCX", wordOrWps, true},    {u".WPS", findinwps, true},
    {u".XLS", findinexcel, false}, {u".XLSX", findinexcel, false}, {u".PDF", findinpdf, true},
    {u".TXT", findintxt, false},
    // Further kinds, reached through a custom extension (or a result list).
    {u".PPTX", findinslides, false},
    {u".PPSX", findinslides, false},
    {u".POTX", findinslides, false},
    {u".PPT", findinslides, false},
    {u".PPS", findinslides, false},
    {u".DPS", findinslides, false},
    {u".ODT", findinopendocument, false},
    {u".ODP", findinopendocument, false},
    {u".OTT", findinopendocument, false},
    {u".OTP", findinopendocument, false},
    {u".FODT", findinopendocument, false},
    {u".FODP", findinopendocument, false},
    {u".ODS", findinods, false},
    {u".OTS", findinods, false},
    {u".FODS", findinods, false},
    {u".ET", findinexcel, false},
    {u".ETT", findinexcel, false},
    {u".RTF", findinrtf, false},
    {u".OFD", findinofd, false},
};

const ExtensionEntry kTextEntry{u"", findintxt, false};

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
  if (entry.exclusive) {
    std::unique_lock lock(exclusiveReaderMutex());
    if (cancelled && cancelled()) {  // abandoned while another run held the reader
      outcome.searched = false;
      return outcome;
    }
    outcome.found = entry.matcher(file.name, texts);
  } else {
    outcome.found = entry.matcher(file.name, texts);
  }
  return outcome;
}

}  // namespace lorvane
