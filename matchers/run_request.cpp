/*
 * Turns a run's texts and settings into one request.
 */
#include "matchers/run_request.h"

#include "platform/delimited_list.h"

namespace lorvane {

RunRequest RunRequest::forTexts(std::u16string texts, bool matchCase, ReadLimits limits) {
  RunRequest request;
  // Split first: the next line moves the string away.
  request.textList = splitDelimited(texts, u',');
  request.texts = std::move(texts);
  request.matchCase = matchCase;
  request.limits = limits;
  return request;
}

}  // namespace lorvane
