// Hits in PDF files: PDFium's own search, with the flags and texts of the PDF matcher
// (blanks removed, whole words, consecutive matches, case by the match-case flag), run
// to every match of every page; the page's text gives the context. PDFium serves one
// caller at a time: each step holds the process-wide exclusive reader lock, so a running
// search goes on between the pages of a preview.

#include <algorithm>
#include <mutex>
#include <vector>

#include "hits/text_hits.h"
#include "matchers/exclusive_reader.h"
#include "matchers/ocr_matcher.h"
#include "ocr/recognizer.h"
#include "pdf/annotation_search.h"
#include "pdf/pdf_document.h"
#include "platform/delimited_list.h"

namespace lorvane::hits {

PdfPageSearch pdfPageSearch(const HitRequest& request) {
  std::u16string joined = request.texts;
  joined.erase(std::remove(joined.begin(), joined.end(), u' '), joined.end());
  PdfPageSearch search{
      splitDelimited(joined, u','),
      {TSearchOption::seCaseSensitive, TSearchOption::seWholeWord, TSearchOption::seConsecutive}};
  if (!request.matchCase) search.options.exclude(TSearchOption::seCaseSensitive);
  return search;
}

void findPdfHits(const std::string& path, const HitRequest& request, HitCollector& out) {
  const auto [texts, options] = pdfPageSearch(request);

  TPdfDocument pdf;
  // Closed under the lock also when a step throws (the document's own destructor
  // would close it without).
  struct Closer {
    TPdfDocument& pdf;
    ~Closer() {
      std::lock_guard lock(exclusiveReaderMutex());
      try {
        pdf.setActive(false);
      } catch (...) {
        // Closing only releases handles.
      }
    }
  } closer{pdf};
  int pages = 0;
  {
    std::lock_guard lock(exclusiveReaderMutex());
    pdf.setFileName(path);
    pdf.setPageNumber(1);
    pdf.setActive(true);
    pages = pdf.PageCount();
  }
  struct Found {
    int at, length;
    std::size_t text;
    bool operator<(const Found& o) const { return at != o.at ? at < o.at : text < o.text; }
  };
  std::vector<Found> found;
  std::u16string pageText;
  for (int p = 1; p <= pages && out.wantMore(); ++p) {
    std::unique_lock lock(exclusiveReaderMutex());
    pdf.setPageNumber(p);
    if (request.ocr.enabled && pdf.PageCharCount() == 0 && pdf.PageHasImage()) {
      // A scanned page: drawn under the lock, recognised without it. A page that
      // cannot be recognised ends the hits as it ended the search's recognition.
      const TPdfDocument::GrayPage gray = pdf.RenderPageGray(ocr::kDpi, ocr::kMaxPixels);
      lock.unlock();
      if (gray.pixels.empty()) continue;
      const std::u16string text =
          threadRecognizer(request.ocr.languages)
              .recognizeGray(gray.pixels.data(), gray.width, gray.height, gray.width, gray.dpi);
      if (request.onPageRecognised) request.onPageRecognised();
      listRecognisedPageHits(text, p, texts, request.matchCase, out);
      continue;
    }
    found.clear();
    bool textRead = false;
    for (std::size_t t = 0; t < texts.size(); ++t) {
      int at = pdf.FindFirst(texts[t], options, 0, true);
      // PDFium moves on with each match; a bound on the steps guards against a page
      // whose search would not.
      for (std::size_t steps = 0; at >= 0; at = pdf.FindNext()) {
        if (found.size() >= out.remainingToCount()) break;
        if (!textRead) {
          pageText = pdf.PageText();
          textRead = true;
        }
        if (++steps > pageText.size() + 1) break;
        found.push_back({at, pdf.FoundLength(), t});
      }
    }
    std::sort(found.begin(), found.end());
    for (const Found& f : found) {
      if (!out.wantMore()) break;
      if (!out.listing()) {
        out.count();
        continue;
      }
      Hit hit = pageLineHit(pageText, static_cast<std::size_t>(std::max(f.at, 0)),
                            static_cast<std::size_t>(std::max(f.length, 0)), p);
      hit.text = texts[f.text];
      out.list(std::move(hit));
    }
    if (request.allText) {
      // The page's annotations after its text: each match named as the page's comment.
      for (const std::u16string& note : pdf.PageAnnotationTexts())
        annotationHits(note, p, texts, options, out);
    }
  }
}

void annotationHits(std::u16string_view note, std::int64_t page,
                    const std::vector<std::u16string>& texts, TSearchOptions options,
                    HitCollector& out) {
  for (std::size_t t = 0; t < texts.size() && out.wantMore(); ++t) {
    for (const AnnotationMatch& m :
         findInAnnotation(note, texts[t], options, out.remainingToCount())) {
      if (!out.wantMore()) break;
      if (!out.listing()) {
        out.count();
        continue;
      }
      std::size_t begin = note.find_last_of(u"\r\n", m.start == 0 ? 0 : m.start - 1);
      begin = (m.start == 0 || begin == std::u16string::npos) ? 0 : begin + 1;
      std::size_t end = note.find_first_of(u"\r\n", m.start + m.length);
      if (end == std::u16string::npos) end = note.size();
      Hit hit;
      hit.text = texts[t];
      hit.place.kind = PlaceKind::kPage;
      hit.place.number = page;
      hit.place.story = Story::kComment;
      cutContext(note, begin, end, m.start, m.length, hit);
      out.list(std::move(hit));
    }
  }
}

}  // namespace lorvane::hits
