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

std::size_t firstCellHolding(const cache::Document& cells, const std::u16string& texts,
                             bool matchCase) {
  std::vector<std::u16string> list;
  for (std::u16string text : splitDelimited<char16_t>(texts, u',')) {
    if (text.empty()) continue;  // found nowhere
    if (!matchCase) std::transform(text.begin(), text.end(), text.begin(), foldAscii);
    list.push_back(std::move(text));
  }
  const std::size_t count = cells.unitCount();
  if (list.empty()) return count;
  // Folded all at once: the cells lie one after another in the document's text. (Into
  // a buffer kept for the thread: a new one would have its pages touched anew for every
  // workbook; a very large one is not kept.)
  thread_local std::u16string folded;
  struct Trim {
    ~Trim() {
      if (folded.capacity() > (8u << 20)) std::u16string().swap(folded);
    }
  } trim;
  if (!matchCase) {
    folded.resize(cells.text.size());
    std::transform(cells.text.begin(), cells.text.end(), folded.begin(), foldAscii);
  }
  const std::u16string_view all = matchCase ? std::u16string_view(cells.text) : folded;
  // Each text looked for through all the cells at once; an occurrence counts where it
  // lies inside one cell. One that runs into the next cell rules out every later start
  // in its cell, so the search goes on from the next cell.
  std::size_t first = count;
  for (const std::u16string& text : list) {
    for (std::size_t from = 0; from < all.size();) {
      const std::size_t at = all.find(text, from);
      if (at == std::u16string_view::npos) break;
      const auto cell = std::upper_bound(
          cells.units.begin(), cells.units.end(), at,
          [](std::size_t position, const cache::UnitSpan& unit) { return position < unit.end; });
      const auto index = static_cast<std::size_t>(cell - cells.units.begin());
      if (index >= first) break;
      if (at + text.size() <= cell->end) {
        first = index;
        break;
      }
      from = cell->end;
    }
  }
  return first;
}

std::size_t firstPageHolding(const cache::Document& pages, const std::u16string& texts,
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
  if (searches.empty() && own.empty()) return pages.unitCount();
  TSearchOptions annotationOptions{TSearchOption::seWholeWord, TSearchOption::seConsecutive};
  if (matchCase) annotationOptions.include(TSearchOption::seCaseSensitive);
  for (std::size_t i = 0; i < pages.unitCount(); ++i) {
    const std::u16string_view page = pages.unitText(i);
    if (pages.place(i) & kAnnotationPlace) {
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
      std::u16string upper(page);
      if (!matchCase) upperCaseInPlace(upper);
      for (const std::u16string& text : own)
        if (findInPageText(upper, text, true, 0) != std::u16string_view::npos) return i;
    }
  }
  return pages.unitCount();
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

// The filter's hash of one item (a class, or a pair of them).
std::uint64_t itemHash(std::uint32_t item) {
  const std::uint64_t x = item * 0x9E3779B97F4A7C15ull;
  return x ^ (x >> 32);
}
// Blocked: an item's three bits lie in one 64-bit word, the word chosen by the hash's
// low bits (so that halves of the filter fold together), the bits by its high ones.
// Setting or testing an item touches one word.
std::uint64_t itemBits(std::uint64_t h) {
  return (std::uint64_t{1} << (h >> 40 & 63)) | (std::uint64_t{1} << (h >> 46 & 63)) |
         (std::uint64_t{1} << (h >> 52 & 63));
}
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
  const std::size_t items = 2 * document.text.size();
  std::size_t startBits = kMinFilterBits;
  while (startBits < 8 * items && startBits < kMaxFilterBits) startBits *= 2;
  std::vector<std::uint64_t> words(startBits / 64, 0);
  const std::size_t mask = words.size() - 1;
  const auto put = [&words, mask](std::uint32_t item) {
    const std::uint64_t h = itemHash(item);
    words[h & mask] |= itemBits(h);
  };
  // Items of classes below 0x100 (digits, Latin letters: most cells), and pairs of them,
  // are first noted in a small set, and put in the filter once each. A byte an item, not
  // a bit: marks then never wait on the one before (digits' pairs fall on a few words).
  std::vector<std::uint8_t> small(0x100 + 0x10000, 0);
  const auto note = [&small, &put](std::uint32_t item) {
    std::uint32_t at = 0;
    if (item < 0x100) {
      at = item;
    } else if (item >= 0x10000 && ((item - 0x10000) & 0xFF00FF00u) == 0) {
      const std::uint32_t pair = item - 0x10000;
      at = 0x100 + ((pair >> 8) | (pair & 0xFF));
    } else {
      put(item);
      return;
    }
    small[at] = 1;
  };
  if (pdf) {
    for (std::size_t i = 0; i < document.unitCount(); ++i)
      forEachItem(document.unitText(i), pdf, note);
  } else {
    // The items of forEachItem, in one pass over the document's text, the pairs begun
    // afresh at each unit's start (a workbook's million cells of a few characters each
    // cost more in calls than in characters). Classes and pairs below 0x100 straight
    // into the small set.
    const auto& classes = foldClasses();
    const std::u16string& text = document.text;
    std::size_t unit = 0;
    std::size_t unitEnd = document.unitCount() == 0 ? 0 : document.units[0].end;
    std::uint32_t previous = 0x10000;  // none: the unit's first character comes next
    for (std::size_t at = 0; at < text.size(); ++at) {
      while (at >= unitEnd) {
        unitEnd = unit + 1 < document.unitCount() ? document.units[++unit].end : text.size();
        previous = 0x10000;
      }
      const std::uint32_t cls = classes[text[at]];
      if ((cls | previous) < 0x100) {
        small[cls] = 1;
        small[0x100 + (previous << 8 | cls)] = 1;
      } else {
        note(cls);
        if (previous != 0x10000) note(0x10000u + (previous << 16 | cls));
      }
      previous = cls;
    }
  }
  for (std::uint32_t at = 0; at < small.size(); at += 8) {
    std::uint64_t eight = 0;
    std::memcpy(&eight, small.data() + at, 8);
    if (eight == 0) continue;
    for (std::uint32_t k = at; k < at + 8; ++k) {
      if (!small[k]) continue;
      if (k < 0x100) {
        put(k);
      } else {
        const std::uint32_t pair = k - 0x100;  // first class << 8 | second
        put(0x10000u + ((pair >> 8) << 16 | (pair & 0xFF)));
      }
    }
  }
  std::size_t size = words.size();
  while (size * 64 > kMinFilterBits) {
    const std::size_t half = size / 2;
    std::size_t folded = 0;
    for (std::size_t i = 0; i < half; ++i)
      folded += static_cast<std::size_t>(std::popcount(words[i] | words[i + half]));
    // A quarter of the bits set at most: three bits of a word then pass a missing item
    // in about one case of fifty.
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
  if (filter.size() < 9) return true;
  const std::size_t words = (filter.size() - 1) / 8;
  if ((filter.size() - 1) % 8 != 0 || (words & (words - 1)) != 0)
    return true;  // not a filter this program wrote
  const bool pdf = static_cast<UnitComparison>(filter[0]) == UnitComparison::kPdfPage;
  const auto present = [&](std::uint32_t item) {
    const std::uint64_t h = itemHash(item);
    std::uint64_t word = 0;
    std::memcpy(&word, filter.data() + 1 + 8 * (h & (words - 1)), 8);
    const std::uint64_t bits = itemBits(h);
    return (word & bits) == bits;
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

void UnitSink::expect(std::uint64_t bytes) {
  // Bounded: a large file may be mostly pictures. (Room not written to costs no memory
  // but its addresses.)
  constexpr std::uint64_t kMostChars = 8u << 20;
  const auto chars = static_cast<std::size_t>(std::min(bytes, kMostChars));
  document_.text.reserve(chars);
  document_.units.reserve(chars / 16);
}

void UnitSink::add(std::uint64_t place, std::u16string_view text) {
  for (std::size_t logged = failureLog().count(); unitsBeforeFailure_.size() < logged;)
    unitsBeforeFailure_.push_back(static_cast<std::uint32_t>(document_.units.size()));
  document_.add(place, text);
}

std::uint32_t UnitSink::label(std::u16string_view name) {
  document_.labels.emplace_back(name);
  return static_cast<std::uint32_t>(document_.labels.size() - 1);
}

cache::Document UnitSink::finish(const std::vector<FailureEntry>& failures) {
  cache::Document doc = std::move(document_);
  document_ = {};
  doc.comparison = static_cast<std::uint8_t>(comparison_);
  for (std::size_t f = 0; f < failures.size(); ++f) {
    // A failure no later unit saw logged came after every unit.
    const std::uint32_t before = f < unitsBeforeFailure_.size()
                                     ? unitsBeforeFailure_[f]
                                     : static_cast<std::uint32_t>(doc.unitCount());
    doc.failures.push_back({static_cast<std::uint8_t>(failures[f].kind), failures[f].text, before});
  }
  unitsBeforeFailure_.clear();
  return doc;
}

std::size_t firstUnitHolding(const cache::Document& units, UnitComparison comparison,
                             const std::u16string& texts, bool matchCase) {
  switch (comparison) {
    case UnitComparison::kText: {
      TextUnitMatcher matcher(texts, matchCase);
      if (matcher.nothingToFind()) return units.unitCount();
      for (std::size_t i = 0; i < units.unitCount(); ++i)
        if (matcher.matches(units.unitText(i))) return i;
      return units.unitCount();
    }
    case UnitComparison::kCell:
      return firstCellHolding(units, texts, matchCase);
    case UnitComparison::kPdfPage:
      return firstPageHolding(units, texts, matchCase);
    case UnitComparison::kNone:
      break;
  }
  return units.unitCount();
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
  const std::size_t first = firstUnitHolding(
      document, static_cast<UnitComparison>(document.comparison), request.texts, request.matchCase);
  answer.found = first < document.unitCount();
  for (const cache::CachedFailure& failure : document.failures) {
    // Met only when no unit before it held a text: the matcher stops at the first.
    if (answer.found && failure.afterUnits > first) continue;
    answer.failures.push_back({failure.text, static_cast<FailureKind>(failure.kind)});
  }
  return answer;
}

}  // namespace lorvane
