// The one error of the presentation readers: the message says why the file cannot be
// read, in words a person can act on.
#pragma once

#include <stdexcept>

#include "platform/reader_error.h"

namespace lorvane::presentation {

class PresentationError : public ReaderError {
 public:
  // Without a kind of its own, the file is taken to be damaged.
  explicit PresentationError(const std::string& message,
                             std::optional<FailureKind> kind = FailureKind::kDamaged)
      : ReaderError(message, kind) {}
};

// The most slides a presentation may list; PowerPoint itself stops far below.
inline constexpr int kMaxSlides = 100000;

}  // namespace lorvane::presentation
