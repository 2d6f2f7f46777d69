// Process-wide flags of the front end: what the window or the command line has set.
// A run copies what it needs of them when it starts (matchers/run_request.h) and reads
// none of them while it goes, but the stop flag.
#pragma once

#include <atomic>
#include <cstdint>

#include "matchers/run_request.h"

namespace lorvane {

// True when letters must match in case. Written by the front end (also by a stop
// press); copied into each run's request when the run starts.
extern std::atomic<bool> matchCaseFlag;
// True when the texts are also looked for outside a document's main story: headers,
// footers, footnotes, endnotes, comments and text boxes of word-processor documents,
// and the annotations of PDF pages. Written by the front end before a run.
extern std::atomic<bool> allTextFlag;
// Whether scans and pictures are recognised, and in which languages. Written by the
// front end before a run (under a lock: it holds a string).
void setOcrFlag(const OcrSetting& setting);
OcrSetting ocrFlag();
// Pages recognised since the front end last set it to 0: the runs add to it as the
// helpers report each page, and a front end shows it while a run goes.
extern std::atomic<std::uint64_t> recognisedPageCount;
// Set by the front end to end a run after the file in progress.
extern std::atomic<bool> stopFlag;

}  // namespace lorvane
