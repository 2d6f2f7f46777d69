#include "matchers/shared_flags.h"

namespace lorvane {

std::atomic<bool> matchCaseFlag{false};
std::atomic<bool> allTextFlag{false};
std::atomic<bool> stopFlag{false};

}  // namespace lorvane
