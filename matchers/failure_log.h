// The failure log: one entry per file that could not be searched, each
// "message|reason|path" (UTF-8), with the kind of failure it reports beside it
// (failure_kind.h). The worker appends while the front end may read or empty it, so
// every access takes the log's own lock.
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

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "matchers/failure_kind.h"

namespace lorvane {

// One entry of the log: its text and its kind.
struct FailureEntry {
  std::string text;  // "message|reason|path"
  FailureKind kind = FailureKind::kOther;

  bool operator==(const FailureEntry&) const = default;
};

// The three fields of an entry text: message (without its "|"), reason and path. An
// entry without "|" is all message. A reason that itself holds "|" keeps it: the path
// is the last field and the reason everything between the first and the last.
struct FailureFields {
  std::string_view message, reason, path;
};
FailureFields splitFailureEntry(std::string_view entry);

class FailureLog {
 public:
  // Called with every entry that lands, on the thread that added it, after the
  // log's lock has been released (so it may read the log). Empty: none.
  using Listener = std::function<void(const FailureEntry& entry)>;

  void add(FailureEntry entry);
  void add(std::string entry, FailureKind kind) { add(FailureEntry{std::move(entry), kind}); }
  // An entry known only by its text (read back from a saved list, say): the kind is
  // told from it (failureKindOfEntry). What a reader writes always carries its kind.
  void add(std::string entry);
  // message already ends in "|" (the entry texts are written that way).
  void add(std::string_view message, std::string_view reason, std::string_view path,
           FailureKind kind);
  // The reason is e.what(), the kind what the error says (failureKindOf(e, message)).
  void add(std::string_view message, const std::exception& e, std::string_view path);
  void clear();
  std::size_t count() const;
  // The entry texts, in the order they landed.
  std::vector<std::string> entries() const;
  // The entries with their kinds, in the same order.
  std::vector<FailureEntry> entriesWithKinds() const;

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
    Capture(FailureLog& log, std::vector<FailureEntry>& into);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

   private:
    const FailureLog* previousLog_;
    std::vector<FailureEntry>* previousInto_;
  };

 private:
  mutable std::mutex mutex_;
  std::vector<FailureEntry> entries_;
  // entries_.size(), read without the lock: a reader keeping a document's units asks it
  // for every unit.
  std::atomic<std::size_t> count_{0};
  std::uint64_t lastRun_ = 0;
  std::uint64_t currentRun_ = 0;  // 0: no run accepts entries
  Listener listener_;
};

// The process-wide log.
FailureLog& failureLog();

}  // namespace lorvane
