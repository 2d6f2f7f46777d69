/*
 * Holds the process-wide settings: atomics for single values, a mutex around the OCR setting.
 */
#include "matchers/shared_flags.h"

#include <mutex>

namespace lorvane {

std::atomic<bool> matchCaseFlag{false};
std::atomic<bool> allTextFlag{false};
std::atomic<bool> stopFlag{false};
std::atomic<std::uint64_t> recognisedPageCount{0};

namespace {
std::mutex gOcrMutex;
OcrSetting gOcr;
}  // namespace

void setOcrFlag(const OcrSetting& setting) {
  std::lock_guard lock(gOcrMutex);
  gOcr = setting;
}

// Returns a copy, so callers never read the string unlocked.
OcrSetting ocrFlag() {
  std::lock_guard lock(gOcrMutex);
  return gOcr;
}

}  // namespace lorvane
