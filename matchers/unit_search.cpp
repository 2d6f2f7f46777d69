#include "matchers/unit_search.h"

#include <algorithm>

#include "matchers/run_request.h"
#include "matchers/text_unit_matcher.h"
#include "pdf/annotation_search.h"
#include "pdf/page_text_search.h"
#include "pdf/pdfium_text_search.h"
#include "platform/delimited_list.h"
#include "platform/text_codec.h"
#include "spreadsheet/workbook.h"

namespace lorvane {
namespace {

char16_t foldAscii(char16_t c) {
  return (c >= u'a' && c <= u'z') ? c - 32 : c;
}

std::size_t firstCellHolding(const std::vector<cache::TextUnit>& cells, const std::u16string& texts,
                             bool matchCase) {
  std::vector<std::u16string> list;
  for (std::u16string text : splitDelimited<char16_t>(texts, u',')) {
    if (text.empty()) continue;  // found nowhere
    if (!matchCase) std::transform(text.begin(), text.end(), text.begin(), foldAscii);
    list.push_back(std::move(text));
  }
  if (list.empty()) return cells.size();
  std::u16string folded;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::u16string* content = &cells[i].text;
    if (!matchCase) {
      folded.resize(content->size());
      std::transform(content->begin(), content->end(), folded.begin(), foldAscii);
      content = &folded;
    }
    for (const std::u16string& text : list)
      if (content->size() >= text.size() && content->find(text) != std::u16string::npos) return i;
  }
  return cells.size();
}

std::size_t firstPageHolding(const std::vector<cache::TextUnit>& pages, const std::u16string& texts,
                             bool matchCase) {
  // As the PDF matcher asks PDFium: blanks out of the texts, then whole word and
  // consecutive, with match case as the run says.
  std::u16string joined = texts;
  joined.erase(std::remove(joined.begin(), joined.end(), u' '), joined.end());
  const unsigned long flags = matchCase ? 7 : 6;
  std::vector<PageTextSearch> searches;
  std::vector<std::u16string> own;  // texts PDFium cannot find, looked for as the page object does
  const std::vector<std::u16string> list = splitDelimited<char16_t>(joined, u',');
  for (const std::u16string& text : list) {
    if (text.empty() || text.front() == u'\0') continue;
    if (needsOwnPageSearch(text)) {
      std::u16string upper = text.substr(0, text.find(u'\0'));
      if (!matchCase) upperCaseInPlace(upper);
      own.push_back(std::move(upper));
    } else {
      searches.emplace_back(text, flags);
    }
  }
  if (searches.empty() && own.empty()) return pages.size();
  TSearchOptions annotationOptions{TSearchOption::seWholeWord, TSearchOption::seConsecutive};
  if (matchCase) annotationOptions.include(TSearchOption::seCaseSensitive);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const std::u16string& page = pages[i].text;
    if (pages[i].place & kAnnotationPlace) {
      // A note or comment of the page before (kept with the all-text option): the
      // annotation search, for every text alike.
      for (const std::u16string& text : list)
        if (!findInAnnotation(page, text, annotationOptions, 1).empty()) return i;
      continue;
    }
    if (!searches.empty()) {
      const std::u32string prepared = preparePageText(page, matchCase);
      for (const PageTextSearch& search : searches)
        if (search.findFrom(prepared)) return i;
    }
    if (!own.empty()) {
      std::u16string upper = page;
      if (!matchCase) upperCaseInPlace(upper);
      for (const std::u16string& text : own)
        if (findInPageText(upper, text, true, 0) != std::u16string_view::npos) return i;
    }
  }
  return pages.size();
}

}  // namespace

void keepCells(TXLSWorkbook& book, UnitSink& sink) {
  sink.setComparison(UnitComparison::kCell);
  for (int s = 0; s < book.Count(); ++s) {
    TXLSWorksheet& sheet = book.GetItems(s);
    const std::uint32_t label = sink.label(sheet.FDataSheet.FName);
    sheet.ForEachCellText([&sink, label](int col, int row, std::u16string_view text) {
      sink.add(cellPlace(label, static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col)),
               text);
    });
  }
}

void UnitSink::add(std::uint64_t place, std::u16string_view text) {
  failuresBefore_.push_back(failureLog().count());
  document_.units.push_back({place, std::u16string(text)});
}

std::uint32_t UnitSink::label(std::u16string_view name) {
  document_.labels.emplace_back(name);
  return static_cast<std::uint32_t>(document_.labels.size() - 1);
}

cache::Document UnitSink::finish(const std::vector<FailureEntry>& failures) const {
  cache::Document doc = document_;
  doc.comparison = static_cast<std::uint8_t>(comparison_);
  for (std::size_t f = 0; f < failures.size(); ++f) {
    // Units handed over before failure f was logged.
    const auto before =
        static_cast<std::uint32_t>(std::count_if(failuresBefore_.begin(), failuresBefore_.end(),
                                                 [f](std::size_t logged) { return logged <= f; }));
    doc.failures.push_back({static_cast<std::uint8_t>(failures[f].kind), failures[f].text, before});
  }
  return doc;
}

std::size_t firstUnitHolding(const std::vector<cache::TextUnit>& units, UnitComparison comparison,
                             const std::u16string& texts, bool matchCase) {
  switch (comparison) {
    case UnitComparison::kText: {
      TextUnitMatcher matcher(texts, matchCase);
      if (matcher.nothingToFind()) return units.size();
      for (std::size_t i = 0; i < units.size(); ++i)
        if (matcher.matches(units[i].text)) return i;
      return units.size();
    }
    case UnitComparison::kCell:
      return firstCellHolding(units, texts, matchCase);
    case UnitComparison::kPdfPage:
      return firstPageHolding(units, texts, matchCase);
    case UnitComparison::kNone:
      break;
  }
  return units.size();
}

KeptAnswer answerFromUnits(const cache::Document& document, const RunRequest& request) {
  KeptAnswer answer;
  const std::size_t first =
      firstUnitHolding(document.units, static_cast<UnitComparison>(document.comparison),
                       request.texts, request.matchCase);
  answer.found = first < document.units.size();
  for (const cache::CachedFailure& failure : document.failures) {
    // Met only when no unit before it held a text: the matcher stops at the first.
    if (answer.found && failure.afterUnits > first) continue;
    answer.failures.push_back({failure.text, static_cast<FailureKind>(failure.kind)});
  }
  return answer;
}

}  // namespace lorvane
