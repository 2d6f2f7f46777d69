// The worker of a search run: collects the candidates (or takes the file list as
// the front end filled it), then asks one content matcher per file.
//
// Threading: one worker at a time. The front end writes the criteria, the flags and
// the file list before Create() and leaves them alone until runEnded().
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/search_criteria.h"
#include "core/search_events.h"

namespace lorvane {

using ContentMatcher = bool (*)(const std::string& path, const std::u16string& texts);

// The matcher for a path by its upper-cased extension (".DOC" ... ".TXT", and the
// further kinds: presentations, OpenDocument files, WPS spreadsheets, RTF and OFD);
// any other extension, or none, goes to the text matcher.
ContentMatcher chooseMatcher(const std::string& path);

class TMyThread {
 public:
  // Starts a worker at once; it frees itself when it ends, after events.runEnded().
  // uselist: list mode; apath: ";"-separated folders; extnames: ","-separated patterns;
  // afindtxt: ","-separated texts. events must outlive the run.
  static void Create(SearchEvents& events, bool uselist, const std::string& apath,
                     const std::u16string& extnames, const std::u16string& afindtxt);

  // Asks a running worker to end as soon as it can (also during collection) and
  // waits for its thread. For program exit: the front end must keep answering
  // synchronize() (or answer it without blocking) while it waits.
  static void terminateAndWait();
  // Waits for the thread of a worker whose run has ended.
  static void waitForEnd();

 private:
  TMyThread(SearchEvents& events, bool uselist, const std::string& apath,
            const std::u16string& extnames, const std::u16string& afindtxt);
  void Execute();
  void addlist();
  void showfilecounts();
  void showfinishes();

  SearchEvents& events_;
  Tfileinfo fileinfo;
  std::string path;
  std::vector<std::u16string> extlist;
  std::u16string findtxt;
  bool Fuselist;
  std::int32_t filecounts = 0;
  std::int32_t finishes = 0;
};

// Set by terminateAndWait(); read by the worker between files and while walking.
extern std::atomic<bool> terminateRequested;

}  // namespace lorvane
