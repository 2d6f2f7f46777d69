// Process-wide flags that a run shares between the front end and the worker.
#pragma once

#include <atomic>

namespace lorvane {

// True when letters must match in case. Written by the front end (also by a stop
// press during a run); every matcher reads it when it runs.
extern std::atomic<bool> matchCaseFlag;
// Set by the front end to end a run after the file in progress.
extern std::atomic<bool> stopFlag;
// True at the start of every run; cleared by the Word matcher when no word
// processor could be attached to or started, after which ".doc"/".docx" go to WPS.
extern std::atomic<bool> wordAvailableFlag;
// Seconds one file may take to read (at least 1): the reader helpers give a document
// up there, and the plain-text matcher, which reads in the worker's own process, a
// text file. Written with the helpers' settings.
extern std::atomic<int> fileTimeLimitSeconds;

}  // namespace lorvane
