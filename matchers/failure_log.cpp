#include "matchers/failure_log.h"

namespace lorvane {

void FailureLog::add(std::string entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
}

void FailureLog::add(std::string_view message, std::string_view reason, std::string_view path) {
  std::string entry;
  entry.reserve(message.size() + reason.size() + path.size() + 1);
  entry.append(message).append(reason).append("|").append(path);
  add(std::move(entry));
}

void FailureLog::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

std::size_t FailureLog::count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::vector<std::string> FailureLog::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

FailureLog& failureLog() {
  static FailureLog* log = new FailureLog;  // never destroyed: a late worker may still append
  return *log;
}

}  // namespace lorvane
