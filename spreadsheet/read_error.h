// The one exception of the spreadsheet readers: a message and nothing else. The
// spreadsheet matcher turns it into the reason of a failure-log entry.
#pragma once

#include <stdexcept>
#include <string>

namespace lorvane {

class EXLSReadError : public std::runtime_error {
 public:
  // message: UTF-8 text, shown verbatim in the failure log.
  explicit EXLSReadError(const std::string& message) : std::runtime_error(message) {}
  explicit EXLSReadError(const char* message) : std::runtime_error(message) {}
};

}  // namespace lorvane
