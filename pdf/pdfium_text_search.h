// PDFium's text search (FPDFText_FindStart, then FPDFText_FindNext) done again over a
// page's text as FPDFText_GetText gave it, so that a page kept as text answers exactly as
// the page itself would.
//
// What PDFium's search does, and so this: without match case both sides are lower-cased
// (simple one-to-one mapping). The text looked for is cut into words at blanks, and also
// around every character outside the scripts that write with spaces (CJK, for one, goes
// one character a word). The
// words must follow each other in the page text with nothing but blanks, line breaks
// and no-break spaces between them; two words may touch only where one of the two
// characters that meet is of such a script. With whole word, a match must not have a
// letter or a digit of the basic Latin range on either side (one non-Latin character
// alone always counts as a word). Characters are compared as code units: a text that
// holds a character above U+FFFF is joined into one code point by PDFium and so never
// meets the page's units (page_text_search.h finds those).
//
// Threading: none; a search is a value.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorvane {

// A page text prepared for searching: widened, and lower-cased for a search without
// match case. Prepare a page once for every text it is searched for.
std::u32string preparePageText(std::u16string_view pageText, bool matchCase);

class PageTextSearch {
 public:
  // flags: PDFium's flag word (FPDF_MATCHCASE 1, FPDF_MATCHWHOLEWORD 2, FPDF_CONSECUTIVE 4).
  PageTextSearch(std::u16string_view text, unsigned long flags);

  bool matchCase() const { return matchCase_; }
  // The position in the page text of the first match at or after start, as the first
  // FPDFText_FindNext after FPDFText_FindStart(..., start) finds it; nullopt when none.
  // page: preparePageText(..., matchCase()).
  std::optional<std::size_t> findFrom(const std::u32string& page, std::size_t start = 0) const;
  // Every match, as repeated FPDFText_FindNext calls give them: start positions and
  // lengths in the page text's code units.
  struct Match {
    std::size_t start = 0;
    std::size_t length = 0;
  };
  std::vector<Match> findAll(const std::u32string& page, std::size_t maxMatches) const;

 private:
  // One step of the search from position from: the match, and where the next one starts.
  std::optional<Match> next(const std::u32string& page, std::size_t from) const;

  std::vector<std::u32string> words_;
  bool matchCase_ = false;
  bool wholeWord_ = false;
  bool consecutive_ = false;
};

}  // namespace lorvane
