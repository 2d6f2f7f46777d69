#include "matchers/office_matcher.h"

#include "matchers/failure_log.h"
#include "matchers/failure_messages.h"

namespace lorvane {

// No document server in this build yet: say so rather than answer "not found".
bool findinword(const std::string& path, const std::u16string& /*texts*/) {
  failureLog().add(failure_messages::kWordOpen, failure_messages::kNotSupportedYet, path);
  return false;
}

bool findinwps(const std::string& path, const std::u16string& /*texts*/) {
  failureLog().add(failure_messages::kWpsOpen, failure_messages::kNotSupportedYet, path);
  return false;
}

}  // namespace lorvane
