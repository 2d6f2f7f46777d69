// The failure log: one entry per file that could not be searched, each
// "message|reason|path" (UTF-8). The worker appends while the front end may read
// or empty it, so every access takes the log's own lock.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lorvane {

class FailureLog {
 public:
  void add(std::string entry);
  // message already ends in "|" (the entry texts are written that way).
  void add(std::string_view message, std::string_view reason, std::string_view path);
  void clear();
  std::size_t count() const;
  std::vector<std::string> entries() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

// The process-wide log.
FailureLog& failureLog();

}  // namespace lorvane
