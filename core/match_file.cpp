#include "core/match_file.h"

#include <mutex>
#include <string_view>

#include "matchers/excel_matcher.h"
#include "matchers/failure_log.h"
#include "matchers/office_matcher.h"
#include "matchers/pdf_matcher.h"
#include "matchers/shared_flags.h"
#include "matchers/text_matcher.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"

namespace lorvane {
namespace {

// PDFium and the document servers serve one caller at a time in the whole process;
// a matching thread holds this while one of them reads its file.
std::mutex gExclusiveReaderMutex;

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
    std::unique_lock lock(gExclusiveReaderMutex);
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
