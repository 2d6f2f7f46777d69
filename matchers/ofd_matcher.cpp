#include "matchers/ofd_matcher.h"

#include <exception>
#include <optional>

#include "matchers/content_kind.h"
#include "matchers/failure_log.h"
#include "matchers/failure_messages.h"
#include "matchers/shared_flags.h"
#include "matchers/text_unit_matcher.h"
#include "matchers/unit_search.h"
#include "ofd/ofd_reader.h"

namespace lorvane {

bool findinofd(const std::string& path, const std::u16string& texts) {
  return findinofd(path, RunRequest::forTexts(texts, matchCaseFlag.load()));
}

bool findinofd(const std::string& path, const RunRequest& request) {
  const std::u16string& texts = request.texts;
  TextUnitMatcher matcher(texts, request.matchCase);
  if (matcher.nothingToFind() && !request.keep) return false;
  try {
    if (request.keep) request.keep->setComparison(UnitComparison::kText);
    return ofd::readOfdFile(
        path, [&matcher, &request, place = std::uint64_t{0}](std::u16string_view unit) mutable {
          if (!request.keep) return matcher.matches(unit);
          request.keep->add(place++, unit);
          return false;
        });
  } catch (const std::exception& e) {
    if (std::optional<bool> found = findAsItsContent(DocumentKind::kOfd, path, request))
      return *found;
    failureLog().add(failure_messages::kOfd, e, path);
    return false;
  }
}

}  // namespace lorvane
