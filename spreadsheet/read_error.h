// The one exception of the spreadsheet readers: a message and nothing else. The
// spreadsheet matcher turns it into the reason of a failure-log entry.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/reader_error.h"

namespace lorvane {

class EXLSReadError : public ReaderError {
 public:
  // message: UTF-8 text, shown verbatim in the failure log.
  // Without a kind of its own, the file is taken to be damaged.
  explicit EXLSReadError(const std::string& message,
                         std::optional<FailureKind> kind = FailureKind::kDamaged)
      : ReaderError(message, kind) {}
};

}  // namespace lorvane
