#include "matchers/unit_search.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "matchers/run_request.h"
#include "matchers/text_unit_matcher.h"
#include "pdf/annotation_search.h"
#include "pdf/page_text_search.h"
#include "pdf/pdfium_text_search.h"
#include "platform/delimited_list.h"
#include "platform/locale_settings.h"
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

// The class a unit falls in for the filter: the upper case of its lower case, so that
// units equal by the simple upper-case mapping, by PDFium's lower-casing or by folding
// a to z share it.
const std::array<char16_t, 65536>& foldClasses() {
  static const auto table = [] {
    auto t = std::make_unique<std::array<char16_t, 65536>>();
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    for (std::uint32_t c = 0; c < 65536; ++c) {
      char16_t lower = static_cast<char16_t>(c);
      if (utf8 && !(c >= 0xD800 && c <= 0xDFFF)) {
        const wint_t l = towlower_l(static_cast<wint_t>(c), utf8);
        if (l < 0x10000) lower = static_cast<char16_t>(l);
      }
      (*t)[c] = upperCaseUnit(lower);
    }
    if (utf8) freelocale(utf8);
    return t;
  }();
  return *table;
}

bool isPdfBlank(char16_t c) {
  return c == u' ' || c == u'\r' || c == u'\n' || c == 0xA0;
}

// The filter's hashes of one item (a class, or a pair of them).
std::uint64_t itemHash(std::uint32_t item) {
  std::uint64_t x = item * 0x9E3779B97F4A7C15ull;
  x ^= x >> 29;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 32;
  return x;
}
constexpr int kFilterHashes = 3;
constexpr std::size_t kMinFilterBits = 1024;
constexpr std::size_t kMaxFilterBits = std::size_t{1} << 20;

// The items of a text: each class, and each pair of neighbouring classes (for PDF
// pages, neighbours once the blanks are passed over: PDFium's search finds the words
// of a text across them).
template <typename F>
void forEachItem(std::u16string_view text, bool pairsOverBlanks, F&& f) {
  const auto& classes = foldClasses();
  std::uint32_t previous = 0;
  bool havePrevious = false;
  for (char16_t c : text) {
    const std::uint32_t cls = classes[c];
    f(cls);
    if (pairsOverBlanks && isPdfBlank(c)) continue;
    if (havePrevious) f(0x10000u + (previous << 16 | cls));
    previous = cls;
    havePrevious = true;
  }
}

}  // namespace

std::string unitFilter(const cache::Document& document) {
  const bool pdf = document.comparison == static_cast<std::uint8_t>(UnitComparison::kPdfPage);
  // Drawn at the largest size, then folded in halves (a bit's place is its hash modulo
  // the size, so the halves OR together) while it stays sparse enough to rule texts out.
  // Each character adds at most two items: a small document starts small.
  std::size_t items = 0;
  for (const cache::TextUnit& unit : document.units) items += 2 * unit.text.size();
  std::size_t startBits = kMinFilterBits;
  while (startBits < 8 * items && startBits < kMaxFilterBits) startBits *= 2;
  std::vector<std::uint64_t> words(startBits / 64, 0);
  for (const cache::TextUnit& unit : document.units) {
    forEachItem(unit.text, pdf, [&words](std::uint32_t item) {
      const std::uint64_t h = itemHash(item);
      for (int k = 0; k < kFilterHashes; ++k) {
        const std::uint64_t bit =
            (h + static_cast<std::uint64_t>(k) * (h >> 33 | 1)) & (words.size() * 64 - 1);
        words[bit / 64] |= std::uint64_t{1} << (bit % 64);
      }
    });
  }
  std::size_t size = words.size();
  while (size * 64 > kMinFilterBits) {
    const std::size_t half = size / 2;
    std::size_t folded = 0;
    for (std::size_t i = 0; i < half; ++i)
      folded += static_cast<std::size_t>(std::popcount(words[i] | words[i + half]));
    // A quarter of the bits set at most: three probes then pass a missing item in
    // about one case of sixty.
    if (folded * 4 > half * 64) break;
    for (std::size_t i = 0; i < half; ++i) words[i] |= words[i + half];
    size = half;
  }
  // The comparison first: it says how the texts are to be taken apart. The words as
  // the machine holds them (little-endian): bit b is in byte b / 8.
  static_assert(std::endian::native == std::endian::little);
  std::string filter(1 + size * 8, '\0');
  filter[0] = static_cast<char>(document.comparison);
  std::memcpy(filter.data() + 1, words.data(), size * 8);
  return filter;
}

bool filterMayHold(std::string_view filter, const RunRequest& request) {
  if (filter.size() < 2) return true;
  const std::size_t bits = (filter.size() - 1) * 8;
  if ((bits & (bits - 1)) != 0) return true;  // not a filter this program wrote
  const bool pdf = static_cast<UnitComparison>(filter[0]) == UnitComparison::kPdfPage;
  const auto present = [&](std::uint32_t item) {
    const std::uint64_t h = itemHash(item);
    for (int k = 0; k < kFilterHashes; ++k) {
      const std::uint64_t bit = (h + static_cast<std::uint64_t>(k) * (h >> 33 | 1)) & (bits - 1);
      if (!(static_cast<unsigned char>(filter[1 + bit / 8]) & (1 << (bit % 8)))) return false;
    }
    return true;
  };
  for (const std::u16string& text : request.textList) {
    bool mayHold = false, any = false;
    forEachItem(text, pdf, [&](std::uint32_t item) {
      if (!any) mayHold = true;
      any = true;
      mayHold = mayHold && present(item);
    });
    if (any && mayHold) return true;
  }
  return false;
}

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

std::optional<cache::EntryKey> keptEntryKey(const std::string& path, DocumentKind kind,
                                            const RunRequest& request) {
  const DocumentKindRow& row = documentKindRow(kind);
  if (row.readerVersion == 0) return std::nullopt;
  std::optional<cache::FileIdentity> file = cache::identityOf(path);
  if (!file) return std::nullopt;
  cache::EntryKey key;
  key.path = path;
  key.file = *file;
  key.reader = documentKindByte(kind);
  key.readerVersion = row.readerVersion;
  // What changes the units a reader yields: the stories beyond the main text, the
  // decimal separator of the numbers in cells, and recognition of scans.
  key.options = (request.allText ? 1u : 0u) | (static_cast<std::uint32_t>(decimalSeparator()) << 8);
  if (request.ocr.enabled) {
    // Recognised text depends on the languages asked for: their name's hash goes in too.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : request.ocr.languages) hash = (hash ^ c) * 16777619u;
    key.options |= 2u | (static_cast<std::uint64_t>(hash) << 32);
  }
  return key;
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
