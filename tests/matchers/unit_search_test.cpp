// A document's kept units answer as its matcher answers from the file: for every
// document of the corpora (and, with LORVANE_MORE_DOCS, of another tree), for texts
// taken from its own units, from its manifest row and a few it cannot hold, in both
// case rules, the matcher's answer and failure entries equal what answerFromUnits
// gives from what the same matcher kept.
#include "matchers/unit_search.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "matchers/document_kind.h"
#include "matchers/failure_log.h"
#include "matchers/kept_documents.h"
#include "matchers/run_request.h"
#include "platform/text_codec.h"

namespace lorvane {
namespace {

namespace fs = std::filesystem;
using test::corpusDocuments;
using test::Doc;
using test::keep;
using test::textsFor;

struct Outcome {
  bool found = false;
  std::vector<FailureEntry> failures;
};

Outcome readAsTheSearchDoes(const std::string& path, const RunRequest& request) {
  Outcome out;
  FailureLog::Capture capture(failureLog(), out.failures);
  ReadNotes notes;
  out.found = documentKindRow(documentKindOf(path)).read(path, request, notes);
  return out;
}

std::string show(const std::u16string& text) {
  return utf16ToUtf8(text);
}

TEST(UnitSearch, KeptUnitsAnswerAsTheMatcherOnEveryCorpusDocument) {
  std::vector<Doc> docs = corpusDocuments(LORVANE_CORPUS_DIR);
  for (Doc& d : corpusDocuments(LORVANE_CORPUS_NEW_KINDS_DIR)) docs.push_back(std::move(d));
  if (const char* more = std::getenv("LORVANE_MORE_DOCS")) {
    for (const auto& entry : fs::recursive_directory_iterator(more)) {
      if (entry.is_regular_file() &&
          documentKindRow(documentKindOf(entry.path().string())).inHelper)
        docs.push_back({entry.path().string(), {}});
    }
  }
  std::mt19937 random(5);
  int compared = 0, differing = 0, keptDocuments = 0, unpacked = 0;
  for (const Doc& d : docs) {
    if (!documentKindRow(documentKindOf(d.path)).inHelper) continue;
    for (bool allText : {false, true}) {
      const cache::Document kept = keep(d.path, allText);
      const std::string filter = unitFilter(kept);
      cache::Document headOnly;
      headOnly.comparison = kept.comparison;
      for (const cache::CachedFailure& f : kept.failures)
        headOnly.failures.push_back({f.kind, f.text, 0});
      if (!kept.units.empty() && !allText) ++keptDocuments;
      for (const std::u16string& text : textsFor(kept, d.manifestTexts, random)) {
        for (bool matchCase : {false, true}) {
          RunRequest request = RunRequest::forTexts(text, matchCase);
          request.allText = allText;
          const Outcome fromFile = readAsTheSearchDoes(d.path, request);
          // As the cache answers: without unpacking the units when the filter rules the
          // texts out.
          const bool mayHold = filterMayHold(filter, request);
          const KeptAnswer fromUnits = answerFromUnits(mayHold ? kept : headOnly, request);
          unpacked += mayHold;
          ++compared;
          if (fromFile.found != fromUnits.found || fromFile.failures != fromUnits.failures) {
            if (++differing <= 10) {
              ADD_FAILURE() << d.path << ": \"" << show(text) << "\" match case " << matchCase
                            << ", all text " << allText << ": file " << fromFile.found << " with "
                            << fromFile.failures.size() << " entries, kept units "
                            << fromUnits.found << " with " << fromUnits.failures.size()
                            << " entries"
                            << (fromFile.failures.empty() ? ""
                                                          : " (" + fromFile.failures[0].text + ")");
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(differing, 0) << differing << " of " << compared << " answers differ";
  EXPECT_GT(keptDocuments, 50) << "the corpora gave too few documents with text";
  EXPECT_LT(unpacked, compared) << "the filter never ruled a text out";
}

// Recognised pages are kept as their pages' units, marked, and answer as the reading
// with recognition does (the scanned PDF; a picture's pages are kept by the same code).
TEST(UnitSearch, RecognisedPagesAreKeptAndAnswerAsTheRecognisingMatcher) {
  const std::string scans = std::string(LORVANE_SOURCE_DIR) + "/tests/data/ocr/";
  for (const char* name : {"scan.pdf"}) {
    const std::string path = scans + name;
    RunRequest request = RunRequest::forTexts(u"", false);
    request.ocr.enabled = true;
    const DocumentKind kind = documentKindFor(path, true);
    UnitSink sink;
    std::vector<FailureEntry> failures;
    {
      FailureLog::Capture capture(failureLog(), failures);
      RunRequest keeping = request;
      keeping.keep = &sink;
      ReadNotes notes;
      documentKindRow(kind).read(path, keeping, notes);
    }
    const cache::Document doc = sink.finish(failures);
    EXPECT_TRUE(doc.failures.empty()) << name << ": recognised, no no-text-layer entry";
    int recognised = 0;
    for (const cache::UnitSpan& unit : doc.units)
      recognised += (unit.place & kRecognisedPlace) != 0;
    EXPECT_EQ(recognised, 2) << name;
    // Found on the second page; found nowhere.
    for (const std::u16string texts : {u"nothing,12500.00", u"zqxjv-not-there"}) {
      RunRequest asked = RunRequest::forTexts(texts, false);
      asked.ocr.enabled = true;
      Outcome direct;
      {
        FailureLog::Capture capture(failureLog(), direct.failures);
        ReadNotes notes;
        direct.found = documentKindRow(kind).read(path, asked, notes);
      }
      const KeptAnswer kept = answerFromUnits(doc, asked);
      EXPECT_EQ(kept.found, direct.found) << name << ": " << show(texts);
      EXPECT_EQ(kept.failures.size(), direct.failures.size()) << name << ": " << show(texts);
    }
  }
}

// Cells are searched one by one: a text across two neighbouring cells is not in either,
// and the first cell holding any of the texts is the answer.
TEST(UnitSearch, CellsHoldATextOnlyWithinOneCell) {
  cache::Document cells;
  for (const char16_t* cell : {u"xa", u"", u"bx", u"INVOICE-7", u"7231", u"abab", u"ab"})
    cells.add(0, cell);
  struct Case {
    const char16_t* texts;
    bool matchCase;
    std::size_t first;  // 7: none
  };
  const Case cases[] = {
      {u"ab", true, 5},   // "xa" + "bx" run together, but neither holds it
      {u"AB", false, 5},  // a to z folded
      {u"AB", true, 7},   //
      {u"invoice-77231", false, 7},
      {u"7231,bx", true, 2},  // the first cell of either text
      {u"bab,xa", true, 0},   //
      {u"a,", true, 0},       // an empty text is found nowhere
      {u"ba", true, 5},
      {u"xab", true, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(firstUnitHolding(cells, UnitComparison::kCell, c.texts, c.matchCase), c.first)
        << show(c.texts) << " match case " << c.matchCase;
  }
}

}  // namespace
}  // namespace lorvane
