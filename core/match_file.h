// The one place where a run hands a file to its reader: the file's kind (its row of
// the registry, matchers/document_kind.h) decides which reader and where it runs.
//
// Threading: called by several matching threads at once. Documents are read in the
// calling thread's own reader helper process (isolation/reader_helpers.h), plain
// text in the thread itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/search_criteria.h"
#include "matchers/failure_log.h"
#include "matchers/run_request.h"

namespace lorvane {

// What became of one file.
struct MatchOutcome {
  // False when the file was not searched at all: the run was cancelled before its
  // reader started. The run ends before such a file.
  bool searched = true;
  bool found = false;
  // The file went to Word (a ".doc"/".docx" while Word was taken to be available),
  // and Word could not be attached to or started for it.
  bool toWord = false;
  bool wordFailed = false;
  // The failure-log entries its matcher wrote, in order; they have not reached the
  // log: the caller adds them when the file's turn has come.
  std::vector<FailureEntry> failures;
};

// Searches file for the request's texts. Only regular files are read: a file that
// has vanished since collection, or a pipe, socket or device under a document's name
// (which would block a reader or never end), is answered "not found" without a
// failure entry. knownRegular: the file was a regular file when it was collected, so
// a text file is opened without a test before (the open tells a file that vanished
// since); otherwise its type is tested first and nothing else is ever opened.
// wordAvailable: whether a ".doc"/".docx" goes to Word or, once Word has failed in
// this run (before this file in list order), to WPS. cancelled is asked before a
// document goes to its reader. May throw what a matcher lets escape (an error that
// ends the run).
MatchOutcome matchFile(const Tfileinfo& file, bool knownRegular, const RunRequest& request,
                       bool wordAvailable, const std::function<bool()>& cancelled);

}  // namespace lorvane
