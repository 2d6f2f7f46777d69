#include "matchers/pdf_matcher.h"

#include "matchers/failure_log.h"
#include "matchers/failure_messages.h"

namespace lorvane {

// No PDF reader in this build yet: say so rather than answer "not found".
bool findinpdf(const std::string& path, const std::u16string& /*texts*/) {
  failureLog().add(failure_messages::kPdf, failure_messages::kNotSupportedYet, path);
  return false;
}

}  // namespace lorvane
