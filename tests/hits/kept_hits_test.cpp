// Hits made from a document's kept units are the hits its file gives: for every document
// of the corpora (and, with LORVANE_MORE_DOCS, of another tree), texts taken from its
// own units and manifest row and a few it cannot hold, both case rules and both story
// options, each hit's text, place and context, and the count, are those the file's hit
// finder gives. Where the kept units cannot name the places, nothing is answered.
#include "hits/kept_hits.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cache/text_cache.h"
#include "hits/hit_finder.h"
#include "matchers/content_kind.h"
#include "matchers/document_kind.h"
#include "matchers/kept_documents.h"
#include "platform/text_codec.h"
#include "test_support.h"

namespace lorvane::hits {
namespace {

namespace fs = std::filesystem;

std::string describe(const HitResult& result) {
  std::ostringstream out;
  out << result.total << (result.totalExact ? "" : "+") << " error[" << result.error << "]\n";
  for (const Hit& h : result.hits) {
    out << utf16ToUtf8(h.text) << " @" << static_cast<int>(h.place.kind) << ":" << h.place.number
        << ":" << utf16ToUtf8(h.place.sheet) << "!" << h.place.row << "," << h.place.column
        << " story " << static_cast<int>(h.place.story) << "/" << h.place.storyNumber
        << (h.place.recognised ? " recognised" : "") << " [" << utf16ToUtf8(h.context) << "] "
        << h.start << "+" << h.length << (h.cutBefore ? " <" : "") << (h.cutAfter ? " >" : "")
        << "\n";
  }
  return out.str();
}

TEST(KeptHits, HitsFromKeptUnitsAreTheFilesHitsOnEveryCorpusDocument) {
  std::vector<test::Doc> docs = test::corpusDocuments(LORVANE_CORPUS_DIR);
  for (test::Doc& d : test::corpusDocuments(LORVANE_CORPUS_NEW_KINDS_DIR))
    docs.push_back(std::move(d));
  if (const char* more = std::getenv("LORVANE_MORE_DOCS")) {
    for (const auto& entry : fs::recursive_directory_iterator(more)) {
      if (entry.is_regular_file() &&
          documentKindRow(documentKindOf(entry.path().string())).inHelper)
        docs.push_back({entry.path().string(), {}});
    }
  }
  std::mt19937 random(11);
  std::map<DocumentKind, int> answered;
  int compared = 0, differing = 0, withHits = 0;
  for (const test::Doc& d : docs) {
    const DocumentKind kind = documentKindOf(d.path);
    // A file under another kind's name is read by that kind's finder: never answered.
    if (!documentKindRow(kind).inHelper || searchedKindOf(d.path) != kind) continue;
    for (bool allText : {false, true}) {
      const cache::Document kept = test::keep(d.path, allText);
      for (const std::u16string& text : test::textsFor(kept, d.manifestTexts, random)) {
        for (bool matchCase : {false, true}) {
          HitRequest request;
          request.texts = text;
          request.matchCase = matchCase;
          request.allText = allText;
          const std::optional<HitResult> fromUnits = hitsFromUnits(kept, kind, request);
          if (!fromUnits) continue;
          ++answered[kind];
          ++compared;
          const std::string fromFile = describe(findHits(d.path, request));
          const std::string made = describe(*fromUnits);
          withHits += !fromUnits->hits.empty();
          if (fromFile != made && ++differing <= 8) {
            ADD_FAILURE() << d.path << ": \"" << utf16ToUtf8(text) << "\" match case " << matchCase
                          << ", all text " << allText << "\nfile:\n"
                          << fromFile << "kept units:\n"
                          << made;
          }
        }
      }
    }
  }
  EXPECT_EQ(differing, 0) << differing << " of " << compared << " results differ";
  EXPECT_GT(withHits, compared / 4) << "too few of the texts were found at all";
  for (DocumentKind k : {DocumentKind::kWordOrWps, DocumentKind::kWorkbook, DocumentKind::kPdf,
                         DocumentKind::kSlides, DocumentKind::kOpenDocument, DocumentKind::kRtf,
                         DocumentKind::kOfd, DocumentKind::kOpenDocumentSheet}) {
    EXPECT_GT(answered[k], 0) << documentKindRow(k).name << ": never answered from its units";
  }
}

TEST(KeptHits, StoriesTheUnitsCannotNameAndFailedReadingsAreLeftToTheFile) {
  cache::Document word;
  word.comparison = static_cast<std::uint8_t>(UnitComparison::kText);
  word.add(0, u"合同编号\r第二段 INVOICE-77231\r");
  HitRequest request;
  request.texts = u"invoice-77231";
  const std::optional<HitResult> main = hitsFromUnits(word, DocumentKind::kWordOrWps, request);
  ASSERT_TRUE(main);
  ASSERT_EQ(main->hits.size(), 1u);
  EXPECT_EQ(main->hits[0].place.number, 2) << "the second paragraph";
  request.allText = true;  // where the headers and notes start is not kept
  EXPECT_FALSE(hitsFromUnits(word, DocumentKind::kWordOrWps, request));
  EXPECT_FALSE(hitsFromUnits(word, DocumentKind::kRtf, request));
  request.allText = false;
  word.failures.push_back({2, "Cannot open file.|/a.doc", 1});
  EXPECT_FALSE(hitsFromUnits(word, DocumentKind::kWordOrWps, request));
  // Units of another comparison than the kind's.
  word.failures.clear();
  EXPECT_FALSE(hitsFromUnits(word, DocumentKind::kWorkbook, request));
}

}  // namespace
}  // namespace lorvane::hits
