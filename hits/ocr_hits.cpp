// Hits in a page's text searched by the rules of a PDF page as the search compares them
// (matchers/ocr_matcher.h): recognised text (the pages of picture files, the scanned
// pages of PDF files, pdf_hits.cpp), each hit named as its page, recognised; and a PDF
// page's text kept in the text cache (kept_hits.cpp).

#include <algorithm>
#include <vector>

#include "hits/text_hits.h"
#include "matchers/ocr_matcher.h"
#include "matchers/run_request.h"
#include "ocr/recognizer.h"
#include "pdf/page_text_search.h"
#include "pdf/pdfium_text_search.h"
#include "platform/delimited_list.h"
#include "platform/text_codec.h"

namespace lorvane::hits {

void listPageTextHits(std::u16string_view page, std::int64_t number,
                      const std::vector<std::u16string>& texts, bool matchCase, bool recognised,
                      HitCollector& out) {
  struct Found {
    std::size_t at, length, text;
    bool operator<(const Found& o) const { return at != o.at ? at < o.at : text < o.text; }
  };
  std::vector<Found> found;
  const unsigned long flags = matchCase ? 7 : 6;
  const std::u32string prepared = preparePageText(page, matchCase);
  for (std::size_t t = 0; t < texts.size(); ++t) {
    const std::u16string& text = texts[t];
    if (text.empty() || text.front() == u'\0') continue;
    if (needsOwnPageSearch(text)) {
      std::u16string upper = text.substr(0, text.find(u'\0'));
      std::u16string content(page);
      if (!matchCase) {
        upperCaseInPlace(upper);
        upperCaseInPlace(content);
      }
      for (std::size_t at = findInPageText(content, upper, true, 0);
           at != std::u16string_view::npos && found.size() < out.remainingToCount();
           at = findInPageText(content, upper, true, at + 1))
        found.push_back({at, upper.size(), t});
      continue;
    }
    for (const PageTextSearch::Match& m :
         PageTextSearch(text, flags).findAll(prepared, out.remainingToCount()))
      found.push_back({m.start, m.length, t});
  }
  std::sort(found.begin(), found.end());
  for (const Found& f : found) {
    if (!out.wantMore()) break;
    if (!out.listing()) {
      out.count();
      continue;
    }
    Hit hit = pageLineHit(page, f.at, f.length, number);
    hit.text = texts[f.text];
    hit.place.recognised = recognised;
    out.list(std::move(hit));
  }
}

void findImageHits(const std::string& path, const HitRequest& request, HitCollector& out) {
  std::u16string joined = request.texts;
  joined.erase(std::remove(joined.begin(), joined.end(), u' '), joined.end());
  const std::vector<std::u16string> texts = splitDelimited(joined, u',');
  threadRecognizer(request.ocr.languages)
      .recognizeFile(path, [&](int page, std::u16string_view text) {
        if (request.onPageRecognised) request.onPageRecognised();
        listRecognisedPageHits(text, page + 1, texts, request.matchCase, out);
        return out.wantMore();
      });
}

}  // namespace lorvane::hits
