/*
 * Finds the hits of one file: a finder is registered per kind of file, findHits picks one by the
 * kind the search reads the file as, and the finder reports into a HitCollector that findHits
 * closes with finish or fail. Hits kept in the request's cache are returned before the kind is
 * even looked up. The two context helpers work as a pair, pageLineHit finding a line's bounds and
 * cutContext trimming around the hit.
 */
#include "hits/hit_finder.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <new>

#include "hits/kept_hits.h"
#include "hits/text_hits.h"
#include "matchers/content_kind.h"
#include "matchers/document_kind.h"
#include "matchers/ocr_matcher.h"

namespace lorvane::hits {
namespace {

bool isHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

// at must lie within text, since the length is taken from what the context holds beyond hit.start.
// With at 200 in a unit that begins at 0, begin is 120 and hit.start is 80.
void cutContext(std::u16string_view text, std::size_t unitBegin, std::size_t unitEnd,
                std::size_t at, std::size_t length, Hit& hit) {
  unitEnd = std::min(unitEnd, text.size());
  unitBegin = std::min(unitBegin, at);
  std::size_t begin = at - unitBegin > kContextRadius ? at - kContextRadius : unitBegin;
  std::size_t end = std::min(unitEnd, at + length + kContextRadius);
  // Keeps the hit whole where it runs past its unit's end; end may then exceed unitEnd, and
  // cutAfter stays false.
  end = std::max(end, std::min(at + length, text.size()));
  // An edge that would fall inside a surrogate pair moves one unit towards the hit.
  if (begin > unitBegin && isLowSurrogate(text[begin]) && begin < at) ++begin;
  if (end < unitEnd && end > at + length && isHighSurrogate(text[end - 1])) --end;
  hit.context.assign(text.substr(begin, end - begin));
  hit.start = at - begin;
  hit.length = std::min(length, hit.context.size() - hit.start);
  hit.cutBefore = begin > unitBegin;
  hit.cutAfter = end < unitEnd;
}

Hit pageLineHit(std::u16string_view page, std::size_t at, std::size_t length, std::int64_t number) {
  at = std::min(at, page.size());
  length = std::min(length, page.size() - at);
  // Looks back from at - 1, so a line break that begins the hit is not taken for the line's start.
  // In "ab\r\ncd" a hit at 5 finds the LF at 3 and begins its line at 4.
  std::size_t begin = page.find_last_of(u"\r\n", at == 0 ? 0 : at - 1);
  begin = (at == 0 || begin == std::u16string_view::npos) ? 0 : begin + 1;
  std::size_t end = page.find_first_of(u"\r\n", at + length);
  if (end == std::u16string_view::npos) end = page.size();
  Hit hit;
  hit.place.kind = PlaceKind::kPage;
  hit.place.number = number;
  cutContext(page, begin, end, at, length, hit);
  return hit;
}

namespace {

// The hit finder column of the registry, one entry per kind.
void registerAll() {
  setHitFinder(DocumentKind::kText, findTextHits);
  setHitFinder(DocumentKind::kWordOrWps, findWordHits);
  setHitFinder(DocumentKind::kWps, findWordHits);
  setHitFinder(DocumentKind::kWorkbook,
               [](const std::string& path, const HitRequest& request, HitCollector& out) {
                 findSheetHits(path, request, false, out);
               });
  setHitFinder(DocumentKind::kOpenDocumentSheet,
               [](const std::string& path, const HitRequest& request, HitCollector& out) {
                 findSheetHits(path, request, true, out);
               });
  setHitFinder(DocumentKind::kPdf, findPdfHits);
  setHitFinder(DocumentKind::kImage, findImageHits);
  setHitFinder(DocumentKind::kRtf, findRtfHits);
  setHitFinder(DocumentKind::kSlides,
               [](const std::string& path, const HitRequest& request, HitCollector& out) {
                 findUnitHits(path, request, DocumentKind::kSlides, out);
               });
  setHitFinder(DocumentKind::kOpenDocument,
               [](const std::string& path, const HitRequest& request, HitCollector& out) {
                 findUnitHits(path, request, DocumentKind::kOpenDocument, out);
               });
  setHitFinder(DocumentKind::kOfd,
               [](const std::string& path, const HitRequest& request, HitCollector& out) {
                 findUnitHits(path, request, DocumentKind::kOfd, out);
               });
}

}  // namespace

void registerHitFinders() {
  // Concurrent first callers wait here until the column is filled.
  static std::once_flag once;
  std::call_once(once, registerAll);
}

HitResult findHits(const std::string& path, const HitRequest& request) {
  registerHitFinders();
  HitCollector out(request);
  try {
    if (request.cache) {
      if (std::optional<HitResult> kept = findKeptHits(*request.cache, path, request))
        return std::move(*kept);
    }
    // The same choice as the search's (by extension, or by the bytes of a file under
    // another kind's name), so the two agree on every file.
    DocumentKind kind = searchedKindOf(path);
    // Applies to pictures the search's choice leaves as text, and just with recognition switched
    // on.
    if (kind == DocumentKind::kText && request.ocr.enabled && isPictureFile(path))
      kind = DocumentKind::kImage;
    if (HitFinder finder = hitFinderOf(kind)) {
      finder(path, request, out);
    } else {
      return out.fail("no hit finder for this kind of file", FailureKind::kUnsupported);
    }
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base class, to be reported as kTooLarge. Hits listed
    // before a failure stay in the result beside the error.
    return out.fail("out of memory", FailureKind::kTooLarge);
  } catch (const std::exception& e) {
    return out.fail(e.what(), failureKindOf(e, {}));
  } catch (...) {
    return out.fail("unknown error", FailureKind::kOther);
  }
  return out.finish();
}

}  // namespace lorvane::hits
