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
// When it crashes, exceeds the per-file time or runs out of memory, the file gets
// one failure entry saying so, the helper is replaced on the next call and the run
// goes on.
//
// Threading: matchInHelper may be called from any number of threads at once; the
// settings are read under a lock at each call.
#pragma once

#include <cstdint>
#include <string>

#include "isolation/reader_protocol.h"

namespace lorvane {

inline constexpr const char* kReaderProgramName = "lorvane-reader";
inline constexpr int kDefaultFileTimeoutSeconds = 120;
inline constexpr std::uint64_t kDefaultReaderMemoryLimit = 2ull << 30;  // 2 GB

struct ReaderHelperSettings {
  std::string program;  // the helper's program file; empty: kReaderProgramName found as above
  int timeoutSeconds = kDefaultFileTimeoutSeconds;             // per file, at least 1
  std::uint64_t memoryLimitBytes = kDefaultReaderMemoryLimit;  // 0: no limit
  // Read in the calling thread instead, one thread at a time, without the helpers'
  // protection: for tests that stand in document servers of their own.
  bool inProcess = false;
};

// The program file and memory limit take effect for helpers started afterwards, the
// time limit from the next file on.
void setReaderHelperSettings(const ReaderHelperSettings& settings);
ReaderHelperSettings readerHelperSettings();

// Runs the content matcher of kind on path in the calling thread's helper with the
// run's match-case and word-processor flags, adds the failure entries it wrote to
// the failure log on the calling thread, in order, and returns its answer. A helper
// that fails gives one entry of its own instead (failure_messages::kReader).
bool matchInHelper(ReaderKind kind, const std::string& path, const std::u16string& texts);

// Ends the calling thread's helper now, if it has one.
void endThisThreadsHelper();

// The largest peak resident set (KB) of the helpers ended and reaped so far.
long endedHelpersPeakKilobytes();

}  // namespace lorvane
