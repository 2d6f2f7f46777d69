#include "matchers/unit_search.h"

#include <algorithm>

#include "matchers/text_unit_matcher.h"
#include "pdf/page_text_search.h"
#include "pdf/pdfium_text_search.h"
#include "platform/delimited_list.h"
#include "platform/text_codec.h"

namespace lorvane {
namespace {

char16_t foldAscii(char16_t c) {
  return (c >= u'a' && c <= u'z') ? c - 32 : c;
}

bool cellsHold(const std::vector<cache::TextUnit>& cells, const std::u16string& texts,
               bool matchCase) {
  for (std::u16string text : splitDelimited<char16_t>(texts, u',')) {
    if (text.empty()) continue;  // found nowhere
    if (!matchCase) std::transform(text.begin(), text.end(), text.begin(), foldAscii);
    std::u16string folded;
    for (const cache::TextUnit& cell : cells) {
      if (cell.text.size() < text.size()) continue;
      const std::u16string* content = &cell.text;
      if (!matchCase) {
        folded.resize(cell.text.size());
        std::transform(cell.text.begin(), cell.text.end(), folded.begin(), foldAscii);
        content = &folded;
      }
      if (content->find(text) != std::u16string::npos) return true;
    }
  }
  return false;
}

bool pagesHold(const std::vector<cache::TextUnit>& pages, const std::u16string& texts,
               bool matchCase) {
  // As the PDF matcher asks PDFium: blanks out of the texts, then whole word and
  // consecutive, with match case as the run says.
  std::u16string joined = texts;
  joined.erase(std::remove(joined.begin(), joined.end(), u' '), joined.end());
  const unsigned long flags = matchCase ? 7 : 6;
  std::vector<PageTextSearch> searches;
  std::vector<std::u16string> own;  // texts PDFium cannot find, looked for as it would
  for (std::u16string& text : splitDelimited<char16_t>(joined, u',')) {
    if (text.empty() || text.front() == u'\0') continue;
    if (needsOwnPageSearch(text)) {
      text = text.substr(0, text.find(u'\0'));
      if (!matchCase) upperCaseInPlace(text);
      own.push_back(std::move(text));
    } else {
      searches.emplace_back(text, flags);
    }
  }
  for (const cache::TextUnit& page : pages) {
    if (!searches.empty()) {
      const std::u32string prepared = preparePageText(page.text, matchCase);
      for (const PageTextSearch& search : searches)
        if (search.findFrom(prepared)) return true;
    }
    if (!own.empty()) {
      std::u16string upper = page.text;
      if (!matchCase) upperCaseInPlace(upper);
      for (const std::u16string& text : own)
        if (findInPageText(upper, text, true, 0) != std::u16string_view::npos) return true;
    }
  }
  return false;
}

}  // namespace

bool unitsHoldAnyText(const std::vector<cache::TextUnit>& units, UnitComparison comparison,
                      const std::u16string& texts, bool matchCase) {
  switch (comparison) {
    case UnitComparison::kText: {
      TextUnitMatcher matcher(texts, matchCase);
      if (matcher.nothingToFind()) return false;
      for (const cache::TextUnit& unit : units)
        if (matcher.matches(unit.text)) return true;
      return false;
    }
    case UnitComparison::kCell:
      return cellsHold(units, texts, matchCase);
    case UnitComparison::kPdfPage:
      return pagesHold(units, texts, matchCase);
  }
  return false;
}

}  // namespace lorvane
