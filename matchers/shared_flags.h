// Process-wide flags of the front end: what the window or the command line has set.
// A run copies what it needs of them when it starts (matchers/run_request.h) and reads
// none of them while it goes, but the stop flag.
#pragma once

#include <atomic>

namespace lorvane {

// True when letters must match in case. Written by the front end (also by a stop
// press); copied into each run's request when the run starts.
extern std::atomic<bool> matchCaseFlag;
// True when the texts are also looked for outside a document's main story: headers,
// footers, footnotes, endnotes, comments and text boxes of word-processor documents,
// and the annotations of PDF pages. Written by the front end before a run.
extern std::atomic<bool> allTextFlag;
// Set by the front end to end a run after the file in progress.
extern std::atomic<bool> stopFlag;

}  // namespace lorvane
