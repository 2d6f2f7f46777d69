// Recognition of the scans in tests/data/ocr (drawn at 300 dpi from known text, some
// turned and with noise; see make_fixtures.sh there), and pictures that must fail.
#include "ocr/recognizer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/pdf_document.h"
#include "pdf/pdfium_text_search.h"
#include "platform/text_codec.h"
#include "tests/ocr/hostile_pictures.h"

namespace lorvane::ocr {
namespace {

using lorvane::testing::pngHeaderOnly;
using lorvane::testing::tiffOfPages;

namespace fs = std::filesystem;

// Runs a Recognizer over pictures and compares its text with the text files they were drawn from.
// recognisePages gives one string per page, whether a PDF page is rendered first or the file is
// handed over as it is; the first test passes these strings to charactersFound for a rate and to
// found for texts that must turn up. The other tests expect an OcrError of a given kind, for
// pictures written to a temporary folder and for a language without data. The second test keeps
// one Recognizer for all its pictures, so it must still read after failures.
std::string fixture(const std::string& name) {
  return std::string(LORVANE_OCR_FIXTURES) + "/" + name;
}

std::u16string readText(const std::string& name) {
  std::ifstream in(fixture(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return utf8ToUtf16(s.str());
}

// The ideographic space 0x3000 is dropped too, as Chinese text may be set with it.
std::u16string withoutBlanks(std::u16string_view s) {
  std::u16string out;
  for (char16_t c : s) {
    if (c != u' ' && c != u'\n' && c != u'\r' && c != u'\t' && c != 0x3000) out.push_back(c);
  }
  return out;
}

// Characters of the drawn text found, in order, in what was recognised: the longest
// common subsequence of the two without blanks.
std::size_t charactersFound(std::u16string_view drawn, std::u16string_view recognised) {
  // Two rows are enough, because each line of the table needs only the one before. Text recognised
  // in excess costs nothing: drawn "AB C" against "AXC" compares "ABC" with "AXC" and gives 2, for
  // A and C.
  const std::u16string a = withoutBlanks(drawn), b = withoutBlanks(recognised);
  std::vector<std::size_t> row(b.size() + 1, 0), next(b.size() + 1, 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j)
      next[j] = a[i - 1] == b[j - 1] ? row[j - 1] + 1 : std::max(row[j], next[j - 1]);
    // The finished line becomes row, and the older one is overwritten from index 1 on; index 0
    // stays 0 in both. The result is therefore in row after the loop, and is 0 if either text is
    // empty.
    std::swap(row, next);
  }
  return row[b.size()];
}

// Found as the search finds a text in a recognised page: PDFium's rules, without case.
bool found(std::u16string_view page, std::u16string_view text) {
  const PageTextSearch search(text, 6);
  return search.findFrom(preparePageText(page, false)).has_value();
}

struct Scan {
  const char* file;
  std::vector<const char*> drawn;  // the text files drawn on its pages, in page order
  std::vector<std::u16string> mustFind;
};

struct Rate {
  std::size_t drawn = 0;
  std::size_t found = 0;
};

std::vector<std::u16string> recognisePages(Recognizer& recognizer, const std::string& file) {
  std::vector<std::u16string> pages;
  // The extension is compared with case, so a file named ".PDF" would go to recognizeFile below.
  if (fs::path(file).extension() == ".pdf") {
    TPdfDocument pdf;
    pdf.setFileName(file);
    pdf.setPageNumber(1);
    pdf.setActive(true);
    for (int p = 1; p <= pdf.PageCount(); ++p) {
      pdf.setPageNumber(p);
      // Without this check, a fixture that has gained a text layer would no longer stand for a
      // scan.
      EXPECT_EQ(pdf.PageCharCount(), 0) << "a scan has no text layer";
      const TPdfDocument::GrayPage page = pdf.RenderPageGray(kDpi, kMaxPixels);
      pages.push_back(recognizer.recognizeGray(page.pixels.data(), page.width, page.height,
                                               page.width, page.dpi));
    }
    return pages;
  }
  recognizer.recognizeFile(file, [&pages](int, std::u16string_view text) {
    pages.emplace_back(text);
    return true;
  });
  return pages;
}

TEST(Recognizer, ReadsTheScansWellEnoughToFindTheirTexts) {
  const std::vector<Scan> scans = {
      {"contract.png", {"contract.txt"}, {u"HT-2026-0815", u"上海明远科技有限公司", u"采购合同"}},
      {"invoice.jpg", {"invoice.txt"}, {u"广州南方电子有限公司", u"12500.00", u"金额合计"}},
      {"letter.tif",
       {"letter.txt", "english.txt"},
       {u"年度工作会议", u"办公室", u"Logistics GmbH", u"Mueller"}},
      {"notice.bmp", {"english.txt"}, {u"NOTICE OF DELIVERY", u"PO-48213", u"4 December 2026"}},
      {"scan.pdf", {"contract.txt", "invoice.txt"}, {u"HT-2026-0815", u"采购合同", u"12500.00"}},
  };
  Recognizer recognizer;
  Rate total;
  for (const Scan& scan : scans) {
    const std::vector<std::u16string> pages = recognisePages(recognizer, fixture(scan.file));
    // The loop below indexes scan.drawn by page, so a differing count must end the test here.
    ASSERT_EQ(pages.size(), scan.drawn.size()) << scan.file;
    Rate rate;
    std::u16string all;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      const std::u16string drawn = readText(scan.drawn[p]);
      // Blanks are left out of the total because charactersFound leaves them out; otherwise a
      // perfect reading would score below 100%.
      rate.drawn += withoutBlanks(drawn).size();
      rate.found += charactersFound(drawn, pages[p]);
      // All pages go into one string, so a text of mustFind may stand on any page of its scan.
      all += pages[p];
      all += u"\n";
    }
    for (const std::u16string& text : scan.mustFind)
      EXPECT_TRUE(found(all, text)) << scan.file << ": " << utf16ToUtf8(text) << " in\n"
                                    << utf16ToUtf8(all);
    std::printf("recognised %s: %zu of %zu characters (%.1f%%)\n", scan.file, rate.found,
                rate.drawn, 100.0 * rate.found / rate.drawn);
    total.drawn += rate.drawn;
    total.found += rate.found;
  }
  // The rate is weighted by characters, not averaged over scans: 90 of 100 and 10 of 20 give
  // 83.3%, not 70%. A single scan may fall below 90% as long as the total does not.
  const double percent = 100.0 * total.found / total.drawn;
  std::printf("recognition rate: %zu of %zu characters (%.1f%%)\n", total.found, total.drawn,
              percent);
  ::testing::Test::RecordProperty("recognition_rate_percent", std::to_string(percent));
  EXPECT_GE(percent, 90.0);
}

TEST(Recognizer, PicturesThatCannotBeReadFailWithAReason) {
  const fs::path dir = fs::temp_directory_path() / "lorvane-ocr-test";
  fs::create_directories(dir);
  // The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
  // before its path is handed on for reading.
  const auto write = [&dir](const std::string& name, const std::string& bytes) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
    return path;
  };
  std::string jpeg;
  {
    std::ifstream in(fixture("invoice.jpg"), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    // Half the bytes keep the start of the JPEG, so it is still known as one, but its picture data
    // ends early.
    jpeg = s.str().substr(0, s.str().size() / 2);
  }
  struct Case {
    const char* what;
    std::string path;
    OcrError::Kind kind;
  };
  // The huge PNG lacks picture data just as the 100 x 100 one does, so its size must be judged
  // from the header before the data is missed, or it would count as damaged. The TIFF's pages have
  // one pixel each, so there it is the number of pages that is too large.
  const std::vector<Case> cases = {
      {"50,000 x 50,000 pixels", write("huge.png", pngHeaderOnly(50000, 50000)),
       OcrError::Kind::kTooLarge},
      {"10,000 pages", write("pages.tif", tiffOfPages(10000)), OcrError::Kind::kTooLarge},
      {"a JPEG cut short", write("cut.jpg", jpeg), OcrError::Kind::kDamaged},
      {"a PNG without its pictures", write("empty.png", pngHeaderOnly(100, 100)),
       OcrError::Kind::kDamaged},
      {"no picture at all", write("text.png", "just text, named like a picture"),
       OcrError::Kind::kUnsupported},
  };
  Recognizer recognizer;
  for (const Case& c : cases) {
    try {
      recognizer.recognizeFile(c.path, [](int, std::u16string_view) { return true; });
      ADD_FAILURE() << c.what << ": recognised without an error";
    } catch (const OcrError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.what << ": " << e.what();
    }
  }
  // A few pages within the bound are read, page by page.
  int pages = 0;
  recognizer.recognizeFile(write("three.tif", tiffOfPages(3)), [&pages](int page, auto) {
    // Pages are numbered from 0: the number is compared before the count goes up, so it runs 0, 1,
    // 2.
    EXPECT_EQ(page, pages);
    ++pages;
    return true;
  });
  EXPECT_EQ(pages, 3);
  fs::remove_all(dir);
}

TEST(Recognizer, MissingLanguageDataIsSaidPlainly) {
  // This stands outside the try block, so the constructor must not throw for an unknown language;
  // the error is expected at the first recognition.
  Recognizer recognizer("xx_no_such_language");
  const unsigned char white[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                   255, 255, 255, 255, 255, 255, 255, 255};
  try {
    recognizer.recognizeGray(white, 4, 4, 4);
    ADD_FAILURE() << "recognised without language data";
  } catch (const OcrError& e) {
    EXPECT_EQ(e.kind(), OcrError::Kind::kNoLanguageData);
    // The message must name the language, so that a user can tell which data to install.
    EXPECT_NE(std::string(e.what()).find("xx_no_such_language"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace lorvane::ocr
