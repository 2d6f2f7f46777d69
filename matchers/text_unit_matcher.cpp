/*
 * Splits the comma-separated search texts once, then looks for them in each unit handed in,
 * upper-casing the unit as the texts were when case is ignored.
 */
#include "matchers/text_unit_matcher.h"

#include "platform/delimited_list.h"
#include "platform/text_codec.h"

namespace lorvane {

TextUnitMatcher::TextUnitMatcher(const std::u16string& texts, bool matchCase)
    : matchCase_(matchCase) {
  for (std::u16string& text : splitDelimited(texts, u',')) {
    if (text.empty()) continue;
    // Stored before the upper-casing and in step with texts_, so one index names the same text in
    // both lists.
    given_.push_back(text);
    if (!matchCase) upperCaseInPlace(text);
    texts_.push_back(std::move(text));
  }
}

// Without match case the view points into upper_, which the next call overwrites.
std::u16string_view TextUnitMatcher::prepared(std::u16string_view unit) {
  if (matchCase_) return unit;
  upper_.assign(unit);
  upperCaseInPlace(upper_);
  return upper_;
}

bool TextUnitMatcher::matches(std::u16string_view unit) {
  std::u16string_view content = prepared(unit);
  for (const std::u16string& text : texts_)
    if (text.size() <= content.size() && content.find(text) != std::u16string_view::npos)
      return true;
  return false;
}

void TextUnitMatcher::findAll(std::u16string_view unit, const HitCallback& found) {
  std::u16string_view content = prepared(unit);
  for (std::size_t t = 0; t < texts_.size(); ++t) {
    const std::u16string& text = texts_[t];
    // Advancing by one unit reports overlapping hits: aa in aaa is found at 0 and 1.
    for (std::size_t at = content.find(text); at != std::u16string_view::npos;
         at = content.find(text, at + 1)) {
      if (!found(t, at)) return;
    }
  }
}

}  // namespace lorvane
