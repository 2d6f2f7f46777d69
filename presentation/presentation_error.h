// The one error of the presentation readers: the message says why the file cannot be
// read, in words a person can act on.
#pragma once

#include <stdexcept>

namespace lorvane::presentation {

class PresentationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The most slides a presentation may list; PowerPoint itself stops far below.
inline constexpr int kMaxSlides = 100000;

}  // namespace lorvane::presentation
