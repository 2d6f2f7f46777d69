// The search of the readers that hand over a document unit by unit (a paragraph, a
// table cell, a slide's text-frame paragraph, an OFD text object): a text is found only
// inside one unit. Letters compare as the plain-text matcher compares them: with match
// case, unit by unit; without, both sides upper-cased unit by unit with the simple
// one-to-one mapping.
//
// Threading: one matcher per call of a content matcher.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lorvane {

class TextUnitMatcher {
 public:
  // texts: the run's ","-separated texts; empty items never match.
  TextUnitMatcher(const std::u16string& texts, bool matchCase);

  // True when no text can match at all (every item empty): nothing need be read.
  bool nothingToFind() const { return texts_.empty(); }
  // True when one of the texts occurs in the unit.
  bool matches(std::u16string_view unit);

  // Every occurrence of every text in the unit, compared as matches compares: found is
  // given the text's index in texts() and the position in the unit, text by text and
  // from the start; it answers false to stop.
  using HitCallback = std::function<bool(std::size_t text, std::size_t position)>;
  void findAll(std::u16string_view unit, const HitCallback& found);
  // The non-empty texts, as given.
  const std::vector<std::u16string>& texts() const { return given_; }

 private:
  std::u16string_view prepared(std::u16string_view unit);

  std::vector<std::u16string> texts_;  // upper-cased without match case
  std::vector<std::u16string> given_;
  bool matchCase_;
  std::u16string upper_;
};

}  // namespace lorvane
