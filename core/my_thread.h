// The worker of a search run: collects the candidates (or takes the file list as
// the front end filled it), then asks one content matcher per file.
//
// Threading: the front end writes the criteria and (in list mode) the file list,
// then calls Create(), which copies both: the worker owns its criteria, texts and
// file list, so the front end may rewrite them at once. All the static members
// below are called on the front end's thread.
//
// What a run reads: the texts to find, the folders and patterns (or, in list mode,
// the file list) and the criteria, all copied at Create(); matchCaseFlag, read by each
// matcher as it starts on a file; and two stop flags. Why two: stopFlag
// (matchers/shared_flags.h) is the stop of the front end's one run, checked between
// files, and cleared by the front end when it starts the next run; terminateRequested
// (below) ends every worker, abandoned ones included, and is also checked while a
// worker collects: it is set when the program exits or the command line is
// interrupted, when waiting for a long walk to finish is not an option. Abandoning a
// run (abandon()) uses the run's own cancel flag in RunState, which ends it unseen.
//
// One run is the front end's at a time. A run the front end abandons (stop in the
// window) goes on in the background until its file in progress is done; none of
// its later callbacks reaches the front end and its failure entries are dropped,
// so the next run may start at once. The readers that are not thread-safe (PDFium,
// the document servers) are taken by one worker at a time, file by file.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/search_criteria.h"
#include "core/search_events.h"

namespace lorvane {

using ContentMatcher = bool (*)(const std::string& path, const std::u16string& texts);

// The matcher for a path by its upper-cased extension (".DOC" ... ".TXT"); any other
// extension, or none, goes to the text matcher.
ContentMatcher chooseMatcher(const std::string& path);

class TMyThread {
 public:
  // Starts a worker at once; it frees itself when it ends, after events.runEnded().
  // uselist: list mode; apath: ";"-separated folders; extnames: ","-separated patterns;
  // afindtxt: ","-separated texts. events must outlive the worker (see waitForEnd).
  static void Create(SearchEvents& events, bool uselist, const std::string& apath,
                     const std::u16string& extnames, const std::u16string& afindtxt);

  // Abandons the front end's run: it ends by itself after the file in progress (at
  // once while it collects); from now on none of its callbacks runs, runEnded
  // included, and its failure entries no longer reach the log. Nothing happens when
  // no run is going.
  static void abandon();
  // True when the end of every worker, abandoned ones included, has been carried out
  // on the front end's thread: their threads then end without calling back.
  static bool allRunsEnded();

  // Asks every worker to end as soon as it can (also during collection) and waits for
  // their threads. For program exit: the front end must keep answering synchronize()
  // (or answer it without blocking) while it waits.
  static void terminateAndWait();
  // Waits for the threads of every worker. Only once allRunsEnded(), or while
  // another thread answers synchronize().
  static void waitForEnd();

  struct RunState;  // what a worker and the front end share about one run

 private:
  TMyThread(SearchEvents& events, std::shared_ptr<RunState> state, bool uselist,
            const std::string& apath, const std::u16string& extnames,
            const std::u16string& afindtxt);
  void run();
  void Execute();
  bool cancelled() const;
  // Runs fn through events.synchronize() unless the run has been abandoned by then.
  void deliver(const std::function<void()>& fn, bool last = false);
  void addlist();
  void showfilecounts();
  void showfinishes();

  SearchEvents& events_;
  std::shared_ptr<RunState> state_;
  SearchCriteria criteria_;
  FileList files_;
  Tfileinfo fileinfo;
  std::string path;
  std::vector<std::u16string> extlist;
  std::u16string findtxt;
  bool Fuselist;
  std::int32_t filecounts = 0;
  std::int32_t finishes = 0;
};

// Set by terminateAndWait() (and the command line's interrupt); read by every worker
// between files and while walking.
extern std::atomic<bool> terminateRequested;

}  // namespace lorvane
