// The matchers of the further kinds: the unit-by-unit search and its case rules, and one
// failure entry per file that cannot be read, with the kind's message.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "matchers/excel_matcher.h"
#include "matchers/failure_log.h"
#include "matchers/ofd_matcher.h"
#include "matchers/opendocument_matcher.h"
#include "matchers/rtf_matcher.h"
#include "matchers/shared_flags.h"
#include "matchers/slides_matcher.h"
#include "matchers/text_unit_matcher.h"
#include "test_support.h"
#include "tests/hostile/hostile_documents.h"
#include "tests/package/zip_writer.h"

namespace lorvane {
namespace {

using TextsMatcher = bool (*)(const std::string&, const std::u16string&);

// Binary mode keeps the bytes of packages as they are. A file that cannot be opened gives an empty
// string and no error, so a wrong fixture path shows only later, as a text not found or an
// unexpected failure entry.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(TextUnitMatcher, CaseRulesOfThePlainTextMatcherWithinOneUnit) {
  // texts is a comma-separated list, and one of its texts in the unit is enough: "missing,found"
  // matches "it was found". Ignoring case maps character to character, so ß does not become SS and
  // "straße" misses "STRASSE".
  struct Case {
    const char16_t* texts;
    const char16_t* unit;
    bool matchCase;
    bool found;
  } cases[] = {
      {u"abc", u"xxABCxx", false, true},
      {u"abc", u"xxABCxx", true, false},
      {u"Abc", u"xxAbcxx", true, true},
      {u"σοφία", u"ΣΟΦΊΑ", false, true},      // Greek, one-to-one upper-casing
      {u"straße", u"STRASSE", false, false},  // no expansions
      {u"ÄÖÜ", u"äöü", false, true},
      {u"合同", u"这是合同文本", true, true},
      {u"𐌲𐌿𐍄", u"x𐌲𐌿𐍄𐌹", false, true},  // surrogate pairs
      {u"missing,found", u"it was found", true, true},
      {u",", u"anything", false, false},  // empty texts find nothing
      {u"a long text", u"a long", false, false},
  };
  for (const Case& c : cases) {
    TextUnitMatcher m(c.texts, c.matchCase);
    // The index names the row, counted from 0: "case 4" is the straße one.
    EXPECT_EQ(m.matches(c.unit), c.found) << "case " << (&c - cases);
  }
  // A list of commas alone holds no text, which callers can ask about before they read a file.
  EXPECT_TRUE(TextUnitMatcher(u",,", false).nothingToFind());
}

// The failure log and matchCaseFlag are shared by the whole process, so each test starts with an
// empty log and with case matched. A test may switch the flag and leave it so: TearDown clears it
// and the next SetUp sets it again.
class DocumentMatchers : public ::testing::Test {
 protected:
  void SetUp() override {
    failureLog().clear();
    matchCaseFlag = true;
  }
  void TearDown() override { matchCaseFlag = false; }
  // The name is free of the fixture's own, which lets a test put one kind of document under the
  // extension of another.
  std::string copy(const std::string& fixture, const std::string& name) {
    return dir.write(name, slurp(std::string(LORVANE_SOURCE_DIR) + "/tests/" + fixture));
  }
  // The one failure entry the log holds, or a note that it holds another number.
  std::string onlyFailure() {
    auto e = failureLog().entries();
    return e.size() == 1 ? e[0] : std::to_string(e.size()) + " entries";
  }
  // Each test gets a fixture object of its own, and with it a directory of its own, so equal names
  // in two tests do not collide.
  testing::TempDir dir;
};

TEST_F(DocumentMatchers, ParagraphsTablesAndSlidesAreSearchedUnitByUnit) {
  std::string rtf = copy("matchers/data/text.rtf", "t.rtf");
  std::string odt = copy("opendocument/data/text.odt", "t.odt");
  std::string pptx = copy("presentation/data/slides.pptx", "s.pptx");
  std::string odp = copy("opendocument/data/slides.odp", "s.odp");
  for (const std::string& doc : {rtf, odt}) {
    TextsMatcher match = doc == rtf ? TextsMatcher(findinrtf) : TextsMatcher(findinopendocument);
    // The first text of the list is in neither document, so the hit has to come from the second.
    EXPECT_TRUE(match(doc, u"nothing,Split across runs here")) << doc;
    EXPECT_TRUE(match(doc, u"单元格三")) << doc;
    // Found only if neighbouring cells were joined into one unit; each cell is searched by itself.
    EXPECT_FALSE(match(doc, u"Cell one Cell two")) << doc;
    // Missed for its case alone: the same words are found in the ODT below once case is ignored.
    EXPECT_FALSE(match(doc, u"mixed case")) << doc;
  }
  // Holds for the rest of the test, so the checks that depend on case have to stay above this
  // line.
  matchCaseFlag = false;
  EXPECT_TRUE(findinopendocument(odt, u"mixed case ünïcode äöü"));
  EXPECT_TRUE(findinrtf(rtf, u"MIXED CASE"));
  // Asked with case ignored, so a difference of case cannot be what makes it miss.
  EXPECT_FALSE(findinopendocument(odt, u"Comment words"));
  for (const std::string& slides : {pptx, odp}) {
    TextsMatcher match =
        slides == pptx ? TextsMatcher(findinslides) : TextsMatcher(findinopendocument);
    EXPECT_TRUE(match(slides, u"speaker NOTES 讲稿")) << slides;
    EXPECT_FALSE(match(slides, u"Bullet one Bullet two")) << slides;
  }
  // The misses above were in files that could be read, and a plain miss leaves no entry.
  EXPECT_EQ(failureLog().count(), 0u);
}

TEST_F(DocumentMatchers, OpenDocumentSpreadsheetsAreSearchedCellByCellAsWorkbooks) {
  std::string ods = copy("opendocument/data/cells.ods", "c.ods");
  std::string fods = copy("opendocument/data/cells.fods", "c.fods");
  for (const std::string& book : {ods, fods}) {
    // A line break inside a cell is part of its text and is matched as \n.
    EXPECT_TRUE(findinods(book, u"Line one\nLine two")) << book;
    EXPECT_TRUE(findinods(book, u"苹果")) << book;
    // Would match only if a cell's text ran straight on into the next cell.
    EXPECT_FALSE(findinods(book, u"Line twoNeighbour")) << book;
    EXPECT_FALSE(findinods(book, u"Alpha")) << book;  // a sheet name is no cell
    matchCaseFlag = false;
    EXPECT_TRUE(findinods(book, u"SECOND SHEET")) << book;
    // Set back for the check below and for the second book, whose first checks are made with case
    // matched.
    matchCaseFlag = true;
    EXPECT_FALSE(findinods(book, u"SECOND SHEET")) << book;
  }
  EXPECT_EQ(failureLog().count(), 0u);
}

TEST_F(DocumentMatchers, AFileUnderAnotherKindsNameIsSearchedAsWhatItHolds) {
  using Matcher = bool (*)(const std::string&, const std::u16string&);
  // Each row pairs a matcher with a document of another kind, under a name whose extension fits
  // the matcher. The text is one the document really holds, so a hit shows that the content was
  // read as what it is.
  struct Case {
    Matcher match;
    const char* fixture;
    const char* name;
    const char16_t* text;
  } cases[] = {
      {findinods, "opendocument/data/text.odt", "text.ods", u"单元格三"},
      {findinods, "opendocument/data/slides.odp", "slides.ods", u"Speaker notes 讲稿"},
      {findinods, "opendocument/data/text.fodt", "text.fods", u"单元格三"},
      {findinexcel, "presentation/data/slides.pptx", "slides.et", u"Speaker notes 讲稿"},
      {findinexcel, "opendocument/data/text.odt", "text.et", u"单元格三"},
      {findinexcel, "matchers/data/text.rtf", "text.et", u"单元格三"},
      {findinslides, "opendocument/data/cells.ods", "cells.pptx", u"苹果"},
      {findinopendocument, "presentation/data/slides.pptx", "slides.odt", u"Speaker notes 讲稿"},
      {findinofd, "opendocument/data/text.odt", "text.ofd", u"单元格三"},
      {findinrtf, "presentation/data/slides.pptx", "slides.rtf", u"Speaker notes 讲稿"},
  };
  for (const Case& c : cases) {
    std::string path = copy(c.fixture, c.name);
    EXPECT_TRUE(c.match(path, c.text)) << c.name << " from " << c.fixture;
    // The miss matters as much as the hit: without it, a matcher that gave up and logged an entry
    // only when nothing was found would pass the count below.
    EXPECT_FALSE(c.match(path, u"not in any of them")) << c.name << " from " << c.fixture;
    EXPECT_EQ(failureLog().count(), 0u) << c.name << " from " << c.fixture;
    // EXPECT goes on after a failure, so entries left by one row would otherwise count against the
    // next.
    failureLog().clear();
  }
  // A package that is no document this system knows, under a workbook's name: it
  // holds no worksheet, and the entry says so.
  test::ZipWriter zip;
  // The package is well formed and its main part can be found through the relationship; only the
  // content of that part is unknown. This way the entry is about the kind of document and not
  // about a damaged file.
  zip.add("[Content_Types].xml", "<Types/>");
  zip.add(
      "_rels/.rels",
      R"(<Relationships><Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="x/unknown.xml"/></Relationships>)");
  zip.add("x/unknown.xml", "<unknown/>");
  std::string unknown = dir.write("unknown.et", zip.build());
  EXPECT_FALSE(findinexcel(unknown, u"text"));
  std::vector<FailureEntry> entries = failureLog().entriesWithKinds();
  // ASSERT rather than EXPECT, because entries[0] below must not be read from an empty list.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].text,
            "处理excel文件失败。|The file holds no worksheet (it may be another kind of document "
            "under a workbook's name).|" +
                unknown);
  EXPECT_EQ(entries[0].kind, FailureKind::kUnsupported);
}

TEST_F(DocumentMatchers, CellsPastTheLastRowOfASheetGiveOneEntryWhenNothingIsFound) {
  // The same cells as a single XML file and as a zip package: both forms must report the cut in
  // the same words.
  for (bool flat : {false, true}) {
    SCOPED_TRACE(flat ? "flat" : "package");
    failureLog().clear();
    std::string book = dir.write(flat ? "cut.fods" : "cut.ods",
                                 test::hostile::odsRowsPastTheLastRow("needle", flat));
    EXPECT_FALSE(findinods(book, u"needle"));
    std::vector<FailureEntry> entries = failureLog().entriesWithKinds();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text,
              "处理excel文件失败。|The sheet \"S\" has cells past row 1048576 or "
              "column 16384; they were not searched.|" +
                  book);
    EXPECT_EQ(entries[0].kind, FailureKind::kTooLarge);
  }
  // A text the sheets hold is found, and then the cut cells do not matter.
  failureLog().clear();
  // The first row holds "kept", and the next is repeated 1048576 times. It would fill rows 2 to
  // 1048577, one past the last row, so this book has cut cells as well.
  std::string found =
      dir.write("found.ods",
                test::hostile::odfPackage(
                    "spreadsheet",
                    "<office:spreadsheet><table:table table:name=\"S\"><table:table-row>"
                    "<table:table-cell><text:p>kept</text:p></table:table-cell></table:table-row>"
                    "<table:table-row table:number-rows-repeated=\"1048576\"><table:table-cell>"
                    "<text:p>cut</text:p></table:table-cell></table:table-row></table:table>"
                    "</office:spreadsheet>"));
  EXPECT_TRUE(findinods(found, u"kept"));
  EXPECT_EQ(failureLog().count(), 0u);
}

TEST_F(DocumentMatchers, EachFileThatCannotBeReadLeavesOneEntryWithItsKindsMessage) {
  // message is only the start of the expected entry, since the reason after it differs with the
  // reader. The ODS row expects the message of workbooks, as spreadsheets of both families share
  // it. "PK\x03\x04" is how a zip entry begins, so the OFD row looks like a package but holds no
  // complete one.
  struct Case {
    bool (*match)(const std::string&, const std::u16string&);
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {findinslides, "a.pptx", "plain text", "处理演示文稿失败。|"},
      {findinslides, "a.dps", "", "处理演示文稿失败。|"},
      {findinopendocument, "a.odt", "plain text", "处理OpenDocument文档失败。|"},
      {findinods, "a.ods", "plain text", "处理excel文件失败。|XLSX File read error.|"},
      {findinofd, "a.ofd", "PK\x03\x04 cut", "处理OFD文件失败。|"},
      {findinrtf, "a.rtf", "no rtf here", "处理RTF文件失败。|"},
  };
  for (const Case& c : cases) {
    failureLog().clear();
    std::string path = dir.write(c.name, c.bytes);
    EXPECT_FALSE(c.match(path, u"text"));
    std::string entry = onlyFailure();
    // rfind from position 0 can match only at the very start, so this asks whether the entry
    // begins with the message.
    EXPECT_EQ(entry.rfind(c.message, 0), 0u) << entry;
    EXPECT_EQ(entry.substr(entry.size() - path.size()), path) << entry;
  }
  // No text to look for: nothing is read, so nothing fails.
  failureLog().clear();
  // The file is no presentation and would leave an entry if it were opened; the empty log shows
  // that the list was checked first.
  EXPECT_FALSE(findinslides(dir.write("b.pptx", "x"), u","));
  EXPECT_EQ(failureLog().count(), 0u);
}

}  // namespace
}  // namespace lorvane
