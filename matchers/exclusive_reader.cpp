/*
 * Hands out one process-wide mutex, constructed on the first call.
 */
#include "matchers/exclusive_reader.h"

namespace lorvane {

std::mutex& exclusiveReaderMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace lorvane
