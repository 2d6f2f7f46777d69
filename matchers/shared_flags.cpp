#include "matchers/shared_flags.h"

namespace lorvane {

std::atomic<bool> matchCaseFlag{false};
std::atomic<bool> stopFlag{false};
std::atomic<bool> wordAvailableFlag{true};
std::atomic<int> fileTimeLimitSeconds{120};

}  // namespace lorvane
