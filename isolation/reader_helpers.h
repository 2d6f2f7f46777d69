// Reader helper processes: the document readers (PDFium, the Word/WPS document
// servers, the workbook reader) run in small processes of their own, so that a
// reader that crashes, hangs or exhausts memory on a hostile file costs that file
// and nothing else, and readers that are not thread-safe each serve one caller.
//
// Each thread that calls matchInHelper owns one helper, started on its first call
// from the program file lorvane-reader beside this program or, installed, in its
// private folder libexec/lorvane (posix_spawn, an argument vector, no shell), reused
// for every later file and ended with the thread. A helper inherits only its two
// pipes, lives under an address-space limit (RLIMIT_AS) and dies with its parent.
// When it crashes, exceeds the per-file time (it is killed at once) or runs out of
// memory, the file gets one failure entry saying so, the helper is replaced on the next
// call and the run goes on. What a helper is asked is the registry row of the file's
// kind (matchers/document_kind.h) and the run's request (matchers/run_request.h);
// what it answers, the reader's answer, notes and failure entries with their kinds,
// or an error the reader let escape, which ends the run as it would in this process.
// A helper that cannot be started at all costs no file its own answer or entries:
// the file is read in this process instead.
//
// Threading: matchInHelper may be called from any number of threads at once; the
// settings are read under a lock at each call.
#pragma once

#include <cstdint>
#include <string>

#include "isolation/reader_protocol.h"
#include "matchers/run_request.h"

namespace lorvane {

inline constexpr const char* kReaderProgramName = "lorvane-reader";

// The front end's settings of the helpers. A search run copies the limits into its
// request when it starts (RunRequest::limits) and reads them from there; the hit
// requests read them at each call.
struct ReaderHelperSettings {
  std::string program;  // the helper's program file; empty: kReaderProgramName found as above
  int timeoutSeconds = kDefaultFileTimeoutSeconds;             // per file, at least 1
  std::uint64_t memoryLimitBytes = kDefaultReaderMemoryLimit;  // per helper; 0: no limit
  // Read in the calling thread instead, one thread at a time, without the helpers'
  // protection: a debugging aid, never what a front end ships with.
  bool inProcess = false;
};

// The program file and memory limit take effect for helpers started afterwards, the
// time limit from the next file (of a run started afterwards) on.
void setReaderHelperSettings(const ReaderHelperSettings& settings);
ReaderHelperSettings readerHelperSettings();

// Runs the reader of kind (its registry row) on path in the calling thread's helper
// with the run's request, adds the failure entries it wrote to the failure log on the
// calling thread, in order, and returns its answer; notes get what the reader told
// besides. A helper that fails gives one entry of its own instead
// (failure_messages::kReader). A helper started for the call gets the request's
// memory limit; the file gets its time limit.
bool matchInHelper(DocumentKind kind, const std::string& path, const RunRequest& request,
                   ReadNotes& notes);

// At the end of a run's files on the calling thread: its helper writes what it still
// holds for the run's text cache, and the run's cache turns off if the helper's did on
// the way (so the run can say so). Nothing when the thread has no helper; a helper that
// does not answer within the file time limit is ended.
void finishKeeping(const RunRequest& request);

// Ends the calling thread's helper now, if it has one.
void endThisThreadsHelper();

}  // namespace lorvane
