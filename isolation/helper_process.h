// One reader helper process seen from the program: started from its program file,
// fed framed messages through its standard input, read from its standard output,
// killed and reaped. What it is asked and what it answers is the callers' business
// (reader_helpers.h for matching, hit_helpers.h for hits).
//
// Threading: one caller at a time per HelperProcess.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "isolation/reader_helpers.h"

namespace lorvane::helper_process {

using Clock = std::chrono::steady_clock;

enum class Outcome {
  kReply,     // a well-formed reply
  kTimeout,   // no reply within the time limit
  kGone,      // the helper closed its end (it ended, or is ending)
  kBadReply,  // bytes that are not a reply
  kNotTaken,  // the request could not be written: the helper had ended before it
};

// Milliseconds from now to deadline, 0 when it has passed.
int millisecondsLeft(Clock::time_point deadline);

class HelperProcess {
 public:
  // Starts a helper; nullptr with the reason in error.
  static std::unique_ptr<HelperProcess> start(const ReaderHelperSettings& settings,
                                              std::string& error);
  ~HelperProcess() { end(); }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // True while the helper has not ended (it is reaped when it has).
  bool running();
  // Writes a request and reads its one reply.
  Outcome exchange(const std::string& framedRequest, Clock::time_point deadline,
                   ReaderReply& reply);
  // Writes a framed request whole.
  Outcome send(std::string_view framedRequest, Clock::time_point deadline);
  // Reads one message's payload (at most kMaxReaderMessageBytes). firstOfReply: the
  // first message after a request, where a helper that ended with the request still
  // unread never began on it (kNotTaken).
  Outcome receive(std::string& payload, Clock::time_point deadline, bool firstOfReply);
  // True once the helper has written something (or closed its end) before until.
  bool waitReadable(Clock::time_point until);
  // Asks the helper to stop the request numbered request early (SIGUSR1 with the
  // number); it still answers. A helper already past that request ignores it.
  void interrupt(std::uint32_t request);
  // Reaps the helper, killing it if it still runs; the reason it ended, as the
  // failure entry gives it. A helper that has closed its pipe is ending by itself
  // and is given a moment for that; one given up on (timed out, a malformed reply)
  // is killed at once: killNow. After a kill of our own the reason is not used.
  std::string end(bool killNow = false);

 private:
  HelperProcess(pid_t pid, int toHelper, int fromHelper)
      : pid_(pid), toHelper_(toHelper), fromHelper_(fromHelper) {}
  Outcome readExactly(char* into, std::size_t n, Clock::time_point deadline);
  void noteEnded(int status);

  pid_t pid_;
  int toHelper_;
  int fromHelper_;
  bool reaped_ = false;
  int status_ = 0;
};

}  // namespace lorvane::helper_process
