/*
 * Searches an annotation's text by one of two routes, findInPageText for a text holding a
 * surrogate and PageTextSearch for any other, into one list of matches.
 */
#include "pdf/annotation_search.h"

#include "pdf/page_text_search.h"
#include "pdf/pdfium_text_search.h"
#include "platform/text_codec.h"

namespace lorvane {

std::vector<AnnotationMatch> findInAnnotation(std::u16string_view annotation,
                                              const std::u16string& text, TSearchOptions options,
                                              std::size_t maxMatches) {
  std::vector<AnnotationMatch> found;
  // A leading NUL counts as an empty text, as in TPdfDocument::FindFirst.
  if (text.empty() || text.front() == u'\0' || maxMatches == 0) return found;
  const bool matchCase = options.contains(TSearchOption::seCaseSensitive);
  if (needsOwnPageSearch(text)) {
    std::u16string page(annotation), needle(text);
    if (!matchCase) {
      // Offsets found in this copy are returned as offsets into annotation, so upper-casing must
      // keep the length.
      upperCaseInPlace(page);
      upperCaseInPlace(needle);
    }
    const bool wholeWord = options.contains(TSearchOption::seWholeWord);
    const bool consecutive = options.contains(TSearchOption::seConsecutive);
    // For U+1D443 twice in a page of three, consecutive resumes at 1 and finds 0 and 2; otherwise
    // the search resumes at 4 and finds only 0.
    for (std::size_t at = findInPageText(page, needle, wholeWord, 0);
         at != std::u16string::npos && found.size() < maxMatches;
         at = findInPageText(page, needle, wholeWord, at + (consecutive ? 1 : needle.size())))
      found.push_back({at, needle.size()});
    return found;
  }
  PageTextSearch search(text, options.flagWord());
  // The page is prepared with the case setting search itself reports, so the two cannot disagree.
  const std::u32string page = preparePageText(annotation, search.matchCase());
  for (const PageTextSearch::Match& m : search.findAll(page, maxMatches))
    found.push_back({m.start, m.length});
  return found;
}

}  // namespace lorvane
