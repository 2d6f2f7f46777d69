#include "hits/kept_hits.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "hits/text_hits.h"
#include "matchers/content_kind.h"
#include "matchers/ocr_matcher.h"
#include "matchers/run_request.h"
#include "matchers/unit_search.h"
#include "platform/delimited_list.h"

namespace lorvane::hits {
namespace {

constexpr std::uint64_t kPageFlags = kAnnotationPlace | kRecognisedPlace;

char16_t foldAscii(char16_t c) {
  return (c >= u'a' && c <= u'z') ? c - 32 : c;
}

// As the workbook's scan finds them: in each cell, every position where a text starts
// (a match may overlap the one before), without match case only a to z folded.
void cellHits(const cache::Document& cells, const HitRequest& request, HitCollector& out) {
  const std::vector<std::u16string> texts = splitDelimited<char16_t>(request.texts, u',');
  std::vector<std::u16string> sought = texts;
  if (!request.matchCase)
    for (std::u16string& t : sought) std::transform(t.begin(), t.end(), t.begin(), foldAscii);
  std::u16string folded;
  std::vector<std::pair<std::size_t, std::size_t>> found;  // position, text
  for (std::size_t i = 0; i < cells.unitCount() && out.wantMore(); ++i) {
    const std::u16string_view cell = cells.unitText(i);
    std::u16string_view content = cell;
    if (!request.matchCase) {
      folded.assign(cell);
      std::transform(folded.begin(), folded.end(), folded.begin(), foldAscii);
      content = folded;
    }
    found.clear();
    for (std::size_t t = 0; t < sought.size(); ++t) {
      if (sought[t].empty()) continue;
      for (std::size_t at = content.find(sought[t]); at != std::u16string_view::npos;
           at = content.find(sought[t], at + 1))
        found.push_back({at, t});
    }
    std::sort(found.begin(), found.end());
    const std::uint64_t place = cells.place(i);
    const auto sheet = static_cast<std::size_t>(place >> 34);
    for (const auto& [at, t] : found) {
      if (!out.wantMore()) return;
      if (!out.listing()) {
        out.count();
        continue;
      }
      Hit hit;
      hit.text = texts[t];
      hit.place.kind = PlaceKind::kCell;
      if (sheet < cells.labels.size()) hit.place.sheet = cells.labels[sheet];
      hit.place.row = static_cast<std::int32_t>((place >> 14) & 0xFFFFF);
      hit.place.column = static_cast<std::int32_t>(place & 0x3FFF);
      cutContext(cell, 0, cell.size(), at, std::min(hit.text.size(), cell.size() - at), hit);
      out.list(std::move(hit));
    }
  }
}

// As the PDF hit finder finds them: PDFium's search of each page (done again over the
// kept page text), the annotations after their page with the all-text option, and the
// recognised text of a scanned page instead of the page.
void pageHits(const cache::Document& pages, const HitRequest& request, HitCollector& out) {
  const auto [texts, options] = pdfPageSearch(request);
  // A scanned page's hits are those of its recognised text alone.
  std::set<std::uint64_t> recognised;
  for (const cache::UnitSpan& unit : pages.units)
    if (unit.place & kRecognisedPlace) recognised.insert(unit.place & ~kPageFlags);

  for (std::size_t i = 0; i < pages.unitCount() && out.wantMore(); ++i) {
    const std::uint64_t place = pages.place(i);
    const auto number = static_cast<std::int64_t>(place & ~kPageFlags);
    const std::u16string_view page = pages.unitText(i);
    if (place & kRecognisedPlace) {
      listRecognisedPageHits(page, number, texts, request.matchCase, out);
      continue;
    }
    if (recognised.count(place & ~kPageFlags)) continue;
    if (place & kAnnotationPlace) {
      if (request.allText) annotationHits(page, number, texts, options, out);
      continue;
    }
    listPageTextHits(page, number, texts, request.matchCase, false, out);
  }
}

}  // namespace

std::optional<HitResult> hitsFromUnits(const cache::Document& document, DocumentKind kind,
                                       const HitRequest& request) {
  // A reading that logged a failure gives the file's hit finder's error instead, in
  // words of its own: the file tells it.
  if (!document.failures.empty()) return std::nullopt;
  const auto comparison = static_cast<UnitComparison>(document.comparison);
  HitCollector out(request);
  switch (kind) {
    case DocumentKind::kWordOrWps:
    case DocumentKind::kWps:
      // One unit, the main story (the other stories' bounds are not kept).
      if (request.allText || comparison != UnitComparison::kText || document.unitCount() != 1)
        return std::nullopt;
      mainTextHits(office::MainText(std::u16string(document.unitText(0))), request, out);
      break;
    case DocumentKind::kSlides:
    case DocumentKind::kOfd:
    case DocumentKind::kOpenDocument:
    case DocumentKind::kRtf: {
      if (comparison != UnitComparison::kText) return std::nullopt;
      if (request.allText && (kind == DocumentKind::kOpenDocument || kind == DocumentKind::kRtf))
        return std::nullopt;
      TextUnitMatcher matcher(request.texts, request.matchCase);
      if (matcher.nothingToFind()) break;
      HitPlace place;
      place.kind = kind == DocumentKind::kOfd ? PlaceKind::kTextObject : PlaceKind::kParagraph;
      for (std::size_t i = 0; i < document.unitCount(); ++i) {
        place.number = static_cast<std::int64_t>(document.place(i)) + 1;
        if (!unitHits(matcher, document.unitText(i), place, out)) break;
      }
      break;
    }
    case DocumentKind::kWorkbook:
    case DocumentKind::kOpenDocumentSheet:
      if (comparison != UnitComparison::kCell) return std::nullopt;
      cellHits(document, request, out);
      break;
    case DocumentKind::kPdf:
    case DocumentKind::kImage:
      if (comparison != UnitComparison::kPdfPage) return std::nullopt;
      pageHits(document, request, out);
      break;
    default:
      return std::nullopt;
  }
  return out.finish();
}

std::optional<HitResult> findKeptHits(cache::TextCache& cache, const std::string& path,
                                      const HitRequest& request) {
  if (!cache.enabled()) return std::nullopt;
  const DocumentKind kind = documentKindFor(path, request.ocr.enabled);
  if (documentKindRow(kind).readerVersion == 0) return std::nullopt;
  // Only where the hit finder reads the file as the kind the search kept it as (a file
  // under another kind's name is read as what its bytes hold, by another reader).
  DocumentKind searched = searchedKindOf(path);
  if (searched == DocumentKind::kText && request.ocr.enabled && isPictureFile(path))
    searched = DocumentKind::kImage;
  if (searched != kind) return std::nullopt;
  RunRequest run = RunRequest::forTexts(request.texts, request.matchCase);
  run.allText = request.allText;
  run.ocr = request.ocr;
  // A Word or WPS document was kept by whichever of the two read it.
  std::vector<DocumentKind> readers = {kind};
  if (kind == DocumentKind::kWordOrWps) readers.push_back(DocumentKind::kWps);
  for (DocumentKind reader : readers) {
    const std::optional<cache::EntryKey> key = keptEntryKey(path, reader, run);
    if (!key) continue;
    if (const std::optional<cache::Document> kept = cache.find(*key))
      return hitsFromUnits(*kept, reader, request);
  }
  return std::nullopt;
}

}  // namespace lorvane::hits
