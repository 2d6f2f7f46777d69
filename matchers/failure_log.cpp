#include "matchers/failure_log.h"

namespace lorvane {
namespace {

// The log and run the calling thread is bound to (a worker's thread).
thread_local const FailureLog* tBoundLog = nullptr;
thread_local std::uint64_t tBoundRun = 0;
// The capture alive on the calling thread, and the log it is for.
thread_local const FailureLog* tCaptureLog = nullptr;
thread_local std::vector<FailureEntry>* tCaptureInto = nullptr;

}  // namespace

FailureFields splitFailureEntry(std::string_view entry) {
  std::size_t first = entry.find('|');
  if (first == std::string_view::npos) return {entry, {}, {}};
  std::size_t last = entry.rfind('|');
  // With a single "|" the path stays empty; "m|a|b|p" has its outer bars at 1 and 5, giving the
  // reason "a|b".
  if (last == first) return {entry.substr(0, first), entry.substr(first + 1), {}};
  return {entry.substr(0, first), entry.substr(first + 1, last - first - 1),
          entry.substr(last + 1)};
}

void FailureLog::add(FailureEntry entry) {
  if (tCaptureLog == this) {
    tCaptureInto->push_back(std::move(entry));
    return;
  }
  Listener listener;
  {
    std::lock_guard lock(mutex_);
    if (tBoundLog == this && tBoundRun != currentRun_) return;  // an abandoned run's late entry
    if (listener_) {
      listener = listener_;
      entries_.push_back(entry);
    } else {
      entries_.push_back(std::move(entry));
    }
    count_.store(entries_.size(), std::memory_order_relaxed);
  }
  if (listener) listener(entry);
}

void FailureLog::add(std::string entry) {
  FailureKind kind = failureKindOfEntry(entry);
  add(FailureEntry{std::move(entry), kind});
}

void FailureLog::add(std::string_view message, std::string_view reason, std::string_view path,
                     FailureKind kind) {
  std::string entry;
  entry.reserve(message.size() + reason.size() + path.size() + 1);
  entry.append(message).append(reason).append("|").append(path);
  add(FailureEntry{std::move(entry), kind});
}

void FailureLog::add(std::string_view message, const std::exception& e, std::string_view path) {
  add(message, e.what(), path, failureKindOf(e, message));
}

void FailureLog::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  count_.store(0, std::memory_order_relaxed);
}

std::size_t FailureLog::count() const {
  return count_.load(std::memory_order_relaxed);
}

std::vector<std::string> FailureLog::entries() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> texts;
  texts.reserve(entries_.size());
  for (const FailureEntry& e : entries_) texts.push_back(e.text);
  return texts;
}

std::vector<FailureEntry> FailureLog::entriesWithKinds() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::uint64_t FailureLog::beginRun() {
  std::lock_guard lock(mutex_);
  // Numbers only grow, so a thread still bound to an earlier run can't match a later one.
  currentRun_ = ++lastRun_;
  return currentRun_;
}

void FailureLog::endRun(std::uint64_t run) {
  std::lock_guard lock(mutex_);
  if (currentRun_ == run) currentRun_ = 0;
}

void FailureLog::bindThisThread(std::uint64_t run) {
  tBoundLog = run != 0 ? this : nullptr;
  tBoundRun = run;
}

void FailureLog::setListener(Listener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

FailureLog::Capture::Capture(FailureLog& log, std::vector<FailureEntry>& into)
    : previousLog_(tCaptureLog), previousInto_(tCaptureInto) {
  // Only addresses are kept, so the log and the vector must outlive the capture.
  tCaptureLog = &log;
  tCaptureInto = &into;
}

FailureLog::Capture::~Capture() {
  // Puts back the enclosing capture, so nested ones must end in reverse order.
  tCaptureLog = previousLog_;
  tCaptureInto = previousInto_;
}

FailureLog& failureLog() {
  static FailureLog* log = new FailureLog;  // never destroyed: a late worker may still append
  return *log;
}

}  // namespace lorvane
