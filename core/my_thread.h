// The worker of a search run: collects the candidates (or takes the file list as
// the front end filled it), then asks one content matcher per file.
//
// Matching runs on several threads (see setWorkers): each takes the next file of the
// candidate list, and the outcomes are delivered strictly in list order, so that the
// front end hears exactly what one thread matching the files one after the other
// would tell it: for each file its failure entries enter the log, then
// showfinishes, then addlist when it matched. The thread that finishes the next file
// in order delivers it; nothing is handed from thread to thread per file.
//
// Threading: the front end writes the criteria and (in list mode) the file list,
// then calls Create(), which copies both: the worker owns its criteria, texts and
// file list, so the front end may rewrite them at once. All the static members
// below are called on the front end's thread.
//
// What a run reads: the folders and patterns (or, in list mode, the file list) and
// the criteria, all copied at Create(), and its request (matchers/run_request.h: the
// texts, the match case as matchCaseFlag and the all-text option as allTextFlag were at
// Create(), the read limits as the
// reader helpers' settings were then), handed to every matcher; and two stop flags. Why two:
// stopFlag (matchers/shared_flags.h) is the stop of the front end's one run, checked between files,
// and cleared by the front end when it starts the next run; terminateRequested (below) ends every
// worker, abandoned ones included, and is also checked while a worker collects: it is set when the
// program exits or the command line is interrupted, when waiting for a long walk to finish is not
// an option. Abandoning a run (abandon()) uses the run's own cancel flag in RunState, which ends it
// unseen.
//
// One run is the front end's at a time. A run the front end abandons (stop in the
// window) goes on in the background until its files in progress are done; none of
// its later callbacks reaches the front end and its failure entries are dropped,
// so the next run may start at once. Documents are read in each matching thread's own
// reader helper process (isolation/reader_helpers.h); plain text in the thread itself.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/match_file.h"
#include "core/search_criteria.h"
#include "core/search_events.h"

namespace lorvane {

namespace cache {
class TextCache;
}

class EventChannel;

class TMyThread {
 public:
  // Starts a worker at once; it frees itself when it ends, after events.runEnded().
  // uselist: list mode; apath: ";"-separated folders; extnames: ","-separated patterns;
  // afindtxt: ","-separated texts. events must outlive the worker (see waitForEnd).
  static void Create(SearchEvents& events, bool uselist, const std::string& apath,
                     const std::u16string& extnames, const std::u16string& afindtxt);

  // How many threads match the files of the runs created from now on: 0 (the
  // default) for one per online processor, else that many (at most kMaxWorkers).
  static void setWorkers(int workers);
  // The number of threads a setting gives.
  static int workerCount(int setting);
  static constexpr int kMaxWorkers = 64;
  // The text cache of the runs created from now on (nullptr, the default: none), and
  // whether the front end asks for the hits of each file found (RunRequest::hitsFollow).
  static void setTextCache(std::shared_ptr<cache::TextCache> textCache, bool hitsFollow = false);

  // Abandons the front end's run: it ends by itself after the files in progress (at
  // once while it collects); from now on none of its callbacks runs, runEnded
  // included, and its failure entries no longer reach the log. Nothing happens when
  // no run is going.
  static void abandon();
  // True when the end of every worker, abandoned ones included, has been handled
  // (runEnded carried out or dropped): their threads then end without calling back.
  static bool allRunsEnded();
  // Waits until allRunsEnded() or timeout has passed; false on timeout. For front
  // ends whose callbacks run on the worker threads (with posted delivery, the ends
  // are handled by the front end's own flushes).
  static bool waitUntilAllRunsEnded(std::chrono::milliseconds timeout);

  // Asks every worker to end as soon as it can (also during collection) and waits for
  // their threads.
  static void terminateAndWait();
  // Waits for the threads of every worker.
  static void waitForEnd();

  struct RunState;  // what a worker and the front end share about one run

 private:
  TMyThread(std::shared_ptr<RunState> state, bool uselist, const std::string& apath,
            const std::u16string& extnames, const std::u16string& afindtxt);
  void run();
  void Execute();
  bool cancelled() const;
  class Matching;

  std::shared_ptr<RunState> state_;
  EventChannel& events_;
  SearchCriteria criteria_;
  FileList files_;
  // Per collected file: a regular file when it was listed (empty in list mode).
  std::vector<bool> regular_;
  std::string path;
  std::vector<std::u16string> extlist;
  RunRequest request_;  // the texts, the match case and the limits, fixed at Create()
  bool Fuselist;
  int workers_;
  std::int32_t filecounts = 0;
};

// Set by terminateAndWait() (and the command line's interrupt); read by every worker
// between files and while walking.
extern std::atomic<bool> terminateRequested;

}  // namespace lorvane
