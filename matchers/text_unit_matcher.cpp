#include "matchers/text_unit_matcher.h"

#include "platform/delimited_list.h"
#include "platform/text_codec.h"

namespace lorvane {

TextUnitMatcher::TextUnitMatcher(const std::u16string& texts, bool matchCase)
    : matchCase_(matchCase) {
  for (std::u16string& text : splitDelimited(texts, u',')) {
    if (text.empty()) continue;
    if (!matchCase) upperCaseInPlace(text);
    texts_.push_back(std::move(text));
  }
}

bool TextUnitMatcher::matches(std::u16string_view unit) {
  std::u16string_view content = unit;
  if (!matchCase_) {
    upper_.assign(unit);
    upperCaseInPlace(upper_);
    content = upper_;
  }
  for (const std::u16string& text : texts_)
    if (text.size() <= content.size() && content.find(text) != std::u16string_view::npos)
      return true;
  return false;
}

}  // namespace lorvane
