// The search over a kept page text against PDFium's own search of the page: for many
// texts taken from every page of the corpus (and a few made to hit its corners), both
// must find the same texts, the same number of times.
#include "pdf/pdfium_text_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "pdf/pdf_document.h"
#include "pdf_fixture.h"

namespace lorvane {
namespace {

using lorvane::testing::makePdf;
using lorvane::testing::ScratchDir;

constexpr unsigned long kFlagSets[] = {7, 6, 1, 0};  // case+whole+consecutive, without case, ...

TSearchOptions optionsOf(unsigned long flags) {
  TSearchOptions o;
  if (flags & 1) o.include(TSearchOption::seCaseSensitive);
  if (flags & 2) o.include(TSearchOption::seWholeWord);
  if (flags & 4) o.include(TSearchOption::seConsecutive);
  return o;
}

bool isBlank(char16_t c) {
  return c == u' ' || c == u'\r' || c == u'\n' || c == 0xA0;
}

// Texts to look for on a page: pieces of its text (blanks taken out, as the search
// takes them out of the user's texts), the same with the case of their letters turned,
// pieces across a line break, and texts the page does not hold.
std::vector<std::u16string> textsFor(const std::u16string& page, std::mt19937& random) {
  std::vector<std::u16string> texts = {u"zqxjv", u"合同编号不存在", u"a", u"I", u"1"};
  if (page.empty()) return texts;
  for (int i = 0; i < 40; ++i) {
    const std::size_t at = random() % page.size();
    const std::size_t length = 1 + random() % 12;
    std::u16string piece = page.substr(at, length);
    piece.erase(std::remove_if(piece.begin(), piece.end(), isBlank), piece.end());
    if (piece.empty()) continue;
    texts.push_back(piece);
    std::u16string turned = piece;
    for (char16_t& c : turned) {
      if (c >= u'a' && c <= u'z')
        c = static_cast<char16_t>(c - 32);
      else if (c >= u'A' && c <= u'Z')
        c = static_cast<char16_t>(c + 32);
    }
    texts.push_back(turned);
  }
  for (std::size_t at = page.find(u'\n'); at != std::u16string::npos && texts.size() < 120;
       at = page.find(u'\n', at + 1)) {
    std::u16string across = page.substr(at >= 3 ? at - 3 : 0, 7);
    across.erase(std::remove_if(across.begin(), across.end(), isBlank), across.end());
    if (!across.empty()) texts.push_back(across);
  }
  return texts;
}

int pdfiumMatches(TPdfDocument& pdf, const std::u16string& text, unsigned long flags) {
  int count = 0;
  for (int at = pdf.FindFirst(text, optionsOf(flags), 0, true); at != -1 && count < 1000;
       at = pdf.FindNext()) {
    ++count;
  }
  return count;
}

struct Disagreement {
  std::string file;
  int page;
  std::u16string text;
  unsigned long flags;
  int pdfium;
  int ours;
};

void compareOn(const std::string& path, std::vector<Disagreement>& out, int& compared) {
  TPdfDocument pdf;
  pdf.setFileName(path);
  pdf.setPageNumber(1);
  try {
    pdf.setActive(true);
  } catch (const EPdfError&) {
    return;  // damaged or encrypted: no page text to keep
  }
  std::mt19937 random(11);
  const int pages = std::min(pdf.PageCount(), 30);
  for (int p = 1; p <= pages; ++p) {
    std::u16string pageText;
    try {
      pdf.setPageNumber(p);
      pageText = pdf.PageText();
    } catch (const EPdfError&) {
      continue;
    }
    for (const std::u16string& text : textsFor(pageText, random)) {
      for (unsigned long flags : kFlagSets) {
        const PageTextSearch search(text, flags);
        const std::u32string prepared = preparePageText(pageText, search.matchCase());
        const int ours = static_cast<int>(search.findAll(prepared, 1000).size());
        const int theirs = pdfiumMatches(pdf, text, flags);
        ++compared;
        if (ours != theirs) out.push_back({path, p, text, flags, theirs, ours});
      }
    }
  }
  pdf.setActive(false);
}

std::string describe(const std::vector<Disagreement>& all) {
  std::string s;
  for (std::size_t i = 0; i < all.size() && i < 10; ++i) {
    const Disagreement& d = all[i];
    std::string text;
    for (char16_t c : d.text) {
      if (c < 0x80) {
        text.push_back(static_cast<char>(c));
      } else {
        char buf[12];
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
        text += buf;
      }
    }
    s += d.file + " page " + std::to_string(d.page) + " \"" + text + "\" flags " +
         std::to_string(d.flags) + ": PDFium " + std::to_string(d.pdfium) + ", kept text " +
         std::to_string(d.ours) + "\n";
  }
  return s;
}

// LORVANE_MORE_PDFS names a further folder whose PDFs (at any depth) are compared too,
// such as a benchmark tree.
TEST(PageTextSearch, FindsWhatPdfiumFindsOnEveryCorpusPage) {
  std::vector<Disagreement> disagreements;
  int compared = 0;
  std::vector<std::string> files;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(LORVANE_CORPUS_DIR) + "/pdf")) {
    files.push_back(entry.path().string());
  }
  if (const char* more = std::getenv("LORVANE_MORE_PDFS")) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(more)) {
      if (entry.is_regular_file() && entry.path().extension() == ".pdf")
        files.push_back(entry.path().string());
    }
  }
  for (const std::string& file : files) compareOn(file, disagreements, compared);
  EXPECT_GT(compared, 1000) << "the corpus PDFs gave too few texts to compare";
  EXPECT_TRUE(disagreements.empty())
      << disagreements.size() << " of " << compared << " searches disagree:\n"
      << describe(disagreements);
}

TEST(PageTextSearch, FindsWhatPdfiumFindsAtTheCorners) {
  ScratchDir dir;
  // Words split over lines, whole-word edges, digits against digits, brackets and
  // underscores beside a word, repeated and overlapping texts.
  const std::string path = dir.write(
      "corners.pdf",
      makePdf({{"Alpha report of the year", "Second line", "INVOICE-77231 and INVOICE 77231"},
               {"[word] _word_ word2 2word word", "aaaa aa a", "A1 B2 12500.00 12,500.00"},
               {"end-", "of-line hyphen-", "ation", "x"}}));
  std::vector<Disagreement> disagreements;
  int compared = 0;
  compareOn(path, disagreements, compared);
  TPdfDocument pdf;
  pdf.setFileName(path);
  pdf.setPageNumber(1);
  pdf.setActive(true);
  const std::vector<std::u16string> texts = {
      u"word",         u"Word",        u"aa",       u"a",         u"77231",
      u"INVOICE",      u"1250",        u"500",      u"Second",    u"lineINVOI",
      u"hyphen-ation", u"hyphenation", u"reportof", u"yearSecond"};
  for (int p = 1; p <= pdf.PageCount(); ++p) {
    pdf.setPageNumber(p);
    const std::u16string pageText = pdf.PageText();
    for (const std::u16string& text : texts) {
      for (unsigned long flags : kFlagSets) {
        const PageTextSearch search(text, flags);
        const int ours = static_cast<int>(
            search.findAll(preparePageText(pageText, search.matchCase()), 1000).size());
        const int theirs = pdfiumMatches(pdf, text, flags);
        ++compared;
        if (ours != theirs) disagreements.push_back({path, p, text, flags, theirs, ours});
      }
    }
  }
  EXPECT_TRUE(disagreements.empty())
      << disagreements.size() << " of " << compared << " searches disagree:\n"
      << describe(disagreements);
}

}  // namespace
}  // namespace lorvane
