// The content matcher for one candidate file: the one place where a run hands a file
// to a reader, chosen by the file's extension.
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

namespace lorvane {

using ContentMatcher = bool (*)(const std::string& path, const std::u16string& texts);

// The matcher for a path by its upper-cased extension (".DOC" ... ".TXT", and the
// further kinds: presentations, OpenDocument files, WPS spreadsheets, RTF and OFD);
// any other extension, or none, goes to the text matcher.
ContentMatcher chooseMatcher(const std::string& path);

// What became of one file.
struct MatchOutcome {
  // False when the file was not searched at all: the run was cancelled before its
  // reader started. The run ends before such a file.
  bool searched = true;
  bool found = false;
  // The failure-log entries its matcher wrote, in order; they have not reached the
  // log: the caller adds them when the file's turn has come.
  std::vector<FailureEntry> failures;
};

// Searches file for the ","-separated texts. Only regular files are read: a file
// that has vanished since collection, or a pipe, socket or device under a
// document's name (which would block a reader or never end), is answered "not
// found" without a failure entry. knownRegular: the file was a regular file when it
// was collected, so a text file is opened without a test before (the open tells a
// file that vanished since); otherwise its type is tested first and nothing else is
// ever opened. matchCase is the match-case flag as it was when the file's turn came;
// the text matcher uses it, the other readers read the flag themselves. cancelled is
// asked before a document goes to its reader. May throw what a matcher lets escape
// (an error that ends the run).
MatchOutcome matchFile(const Tfileinfo& file, bool knownRegular, const std::u16string& texts,
                       bool matchCase, const std::function<bool()>& cancelled);

}  // namespace lorvane
