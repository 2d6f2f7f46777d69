// The failure log: one entry per file that could not be searched, each
// "message|reason|path" (UTF-8). The worker appends while the front end may read
// or empty it, so every access takes the log's own lock.
//
// Runs: a worker binds its thread to the run the log was told about (beginRun), and
// its entries land only while that run is the log's current one. A run the front
// end has abandoned (endRun) may still be finishing a file in the background; what
// it adds then is dropped, so it never reaches the log of the run after it.
// Entries added on a thread bound to no run (the front end, tests) always land.
//
// Capture: the search engine matches several files at once but lets their entries
// land in the order of its file list. While a Capture is alive on a thread, what that
// thread adds to the log is held in the capture instead; the engine adds it to the
// log itself once the file's turn has come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lorvane {

class FailureLog {
 public:
  // Called with every entry that lands, on the thread that added it, after the
  // log's lock has been released (so it may read the log). Empty: none.
  using Listener = std::function<void(const std::string& entry)>;

  void add(std::string entry);
  // message already ends in "|" (the entry texts are written that way).
  void add(std::string_view message, std::string_view reason, std::string_view path);
  void clear();
  std::size_t count() const;
  std::vector<std::string> entries() const;

  // Makes a new run the current one and returns its number (never 0).
  std::uint64_t beginRun();
  // Entries of run (from threads bound to it) no longer land. No effect when
  // another run is current already.
  void endRun(std::uint64_t run);
  // Binds the calling thread to run of this log (0: to none).
  void bindThisThread(std::uint64_t run);

  void setListener(Listener listener);

  // Holds what the constructing thread adds to log while it is alive; nests (the
  // innermost capture holds). One thread only: construct and destroy it there.
  class Capture {
   public:
    Capture(FailureLog& log, std::vector<std::string>& into);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

   private:
    const FailureLog* previousLog_;
    std::vector<std::string>* previousInto_;
  };

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
  std::uint64_t lastRun_ = 0;
  std::uint64_t currentRun_ = 0;  // 0: no run accepts entries
  Listener listener_;
};

// The process-wide log.
FailureLog& failureLog();

}  // namespace lorvane
