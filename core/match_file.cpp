#include "core/match_file.h"

#include "cache/text_cache.h"
#include "isolation/reader_helpers.h"
#include "matchers/document_kind.h"
#include "matchers/failure_log.h"
#include "matchers/text_matcher.h"
#include "matchers/unit_search.h"
#include "platform/file_system.h"

namespace lorvane {

MatchOutcome matchFile(const Tfileinfo& file, bool knownRegular, const RunRequest& request,
                       bool wordAvailable, const std::function<bool()>& cancelled) {
  MatchOutcome outcome;
  FailureLog::Capture capture(failureLog(), outcome.failures);
  DocumentKind kind = documentKindFor(file.name, request.ocr.enabled);
  // Read in this thread: text, most of the files of a large run. One that was regular
  // when collected is opened at once, and the failed open tells a file that vanished since.
  const bool here = !documentKindRow(kind).inHelper;
  if (!(here && knownRegular) && !isRegularFile(file.name)) return outcome;
  if (here) {
    outcome.found = findintxtInCandidate(file.name, request);
    return outcome;
  }
  // An abandoned run starts no further document.
  if (cancelled && cancelled()) {
    outcome.searched = false;
    return outcome;
  }
  if (kind == DocumentKind::kWordOrWps) {
    if (wordAvailable)
      outcome.toWord = true;
    else
      kind = DocumentKind::kWps;
  }
  // A document read before, unchanged since: answered from what its reader yielded.
  if (request.cache && request.cache->enabled()) {
    if (const std::optional<cache::EntryKey> key = keptEntryKey(file.name, kind, request)) {
      const auto mayHold = [&request](std::string_view filter) {
        return filterMayHold(filter, request);
      };
      if (const std::optional<cache::Document> kept = request.cache->find(*key, mayHold)) {
        KeptAnswer answer = answerFromUnits(*kept, request);
        outcome.found = answer.found;
        for (FailureEntry& entry : answer.failures) failureLog().add(std::move(entry));
        return outcome;
      }
    }
  }
  ReadNotes notes;
  outcome.found = matchInHelper(kind, file.name, request, notes);
  outcome.wordFailed = outcome.toWord && notes.wordUnavailable;
  return outcome;
}

}  // namespace lorvane
