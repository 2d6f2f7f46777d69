// The OpenDocument reader: packages and flat files as LibreOffice writes them, the
// paragraph text rules, encryption, and the bounds on repeated cells.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "opendocument/odf_package.h"
#include "opendocument/odf_text_reader.h"
#include "opendocument/ods_cells.h"
#include "package/zip_writer.h"
#include "platform/text_codec.h"
#include "tests/hostile/hostile_documents.h"

namespace lorvane::opendocument {
namespace {

// A file that cannot be opened gives an empty string, not an error. A missing fixture therefore
// surfaces later, as the "not recognised as OpenDocument" exception in units() or cells(), because
// empty bytes open as no document.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
std::string fixture(const std::string& name) {
  return slurp(std::string(LORVANE_TEST_DATA) + "/" + name);
}

// The reader answers in two ways that the tests keep apart: an empty optional for bytes that are
// not OpenDocument at all, and an OdfError for a package that claims to be OpenDocument but is
// damaged or encrypted. The bytes are moved into the source, which is shared with the document, so
// nothing here has to outlive the call.
std::optional<OdfDocument> openBytes(std::string bytes) {
  return OdfDocument::open(std::make_shared<MemorySource>(std::move(bytes)));
}

// Collects the text units in the order the reader hands them over. Unrecognised input is thrown as
// an exception, so a test does not compare an empty list by mistake.
std::vector<std::string> units(const std::string& bytes) {
  std::optional<OdfDocument> doc = openBytes(bytes);
  if (!doc) throw std::runtime_error("not recognised as OpenDocument");
  std::vector<std::string> out;
  auto content = doc->openContent();
  readOdfTextUnits(*content, [&out](std::u16string_view u) {
    out.push_back(utf16ToUtf8(u));
    // False asks for the next unit; true would end the reading at this one.
    return false;
  });
  return out;
}

// One reported cell, with row and column counted from zero. The defaulted equality lets a whole
// sheet be compared as a vector, so order, position and text are all checked at once.
struct Cell {
  std::string sheet;
  std::int64_t row, column;
  std::string text;
  bool operator==(const Cell&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Cell. A
// failed comparison then prints cells such as S!0:3=shown.
void PrintTo(const Cell& c, std::ostream* os) {
  *os << c.sheet << "!" << c.row << ":" << c.column << "=" << c.text;
}

// Flattens the reader's callbacks into one list. The reader names a sheet once and then gives its
// cells, so the last name is kept and copied into each cell that follows.
class CellList : public OdsCellSink {
 public:
  void sheet(std::u16string_view name) override { sheet_ = utf16ToUtf8(name); }
  void cell(std::int64_t row, std::int64_t column, std::u16string_view text) override {
    cells.push_back({sheet_, row, column, utf16ToUtf8(text)});
  }
  std::vector<Cell> cells;

 private:
  std::string sheet_;
};

// The cell counterpart of units(), with the same exception for input that is not recognised.
std::vector<Cell> cells(const std::string& bytes) {
  std::optional<OdfDocument> doc = openBytes(bytes);
  if (!doc) throw std::runtime_error("not recognised as OpenDocument");
  CellList list;
  auto content = doc->openContent();
  readOdsCells(*content, list);
  return list.cells;
}

// Starts with a space because it is appended straight after an element name. A prefix used in a
// test body must be declared here.
const std::string kNamespaces =
    R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
    R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
    R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"
    R"( xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0")";

// A package with a content.xml whose body is given.
std::string package(const std::string& body, const std::string& mimetype = "text",
                    const std::string& manifest = "") {
  // The media type goes in first and with method 0, stored without compression, as the
  // OpenDocument packaging rules ask, so that it can be read at the front of the file.
  test::ZipWriter zip;
  zip.add("mimetype", "application/vnd.oasis.opendocument." + mimetype, 0);
  // The body lands directly inside office:body. Spreadsheet tests therefore bring their own
  // office:spreadsheet element, while text tests pass bare paragraphs.
  zip.add("content.xml", "<?xml version=\"1.0\"?><office:document-content" + kNamespaces +
                             "><office:body>" + body + "</office:body></office:document-content>");
  // With no manifest given the package has none at all, and the tests that open such packages rely
  // on the reader accepting that.
  if (!manifest.empty()) zip.add("META-INF/manifest.xml", manifest);
  return zip.build();
}

// The same list is expected from the ZIP package and from the single flat XML file, so both ways
// in must lead to the same text rules.
TEST(OdfText, WriterDocumentsPackagedAndFlatGiveTheSameParagraphs) {
  const std::vector<std::string> expected = {"Quarterly Report 季度报告",
                                             "Alpha beta  gamma\tdelta",
                                             "Split across runs here",
                                             "Footnote body text",
                                             "Main text continues here",
                                             "Before after",
                                             "Cell one",
                                             "Cell two",
                                             "单元格三",
                                             "Cell four",
                                             "Mixed Case Ünïcode ÄÖÜ",
                                             "Last paragraph"};
  EXPECT_EQ(units(fixture("text.odt")), expected);
  EXPECT_EQ(units(fixture("text.fodt")), expected);
}

// The bytes as UTF-16 with a byte-order mark (ASCII and UTF-8 input).
std::string utf16WithMark(const std::string& utf8, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : utf8ToUtf16(utf8)) {
    char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

TEST(OdfText, FlatFilesInUtf16OrWithALongPrologAreRecognised) {
  const std::string body = "<office:text><text:p>needle 文字</text:p></office:text>";
  const std::string flat = test::hostile::flatOdf("text", body);
  const std::vector<std::string> expected = {"needle 文字"};
  EXPECT_EQ(units(utf16WithMark(flat, false)), expected);
  EXPECT_EQ(units(utf16WithMark(flat, true)), expected);
  EXPECT_EQ(units(test::hostile::flatOdf("text", body, "<!--" + std::string(40000, 'c') + "-->")),
            expected);
  EXPECT_EQ(units(test::hostile::flatOdf("text", body,
                                         "<!DOCTYPE office:document [<!-- it's a comment -->]>")),
            expected);
  // Another root, or the root's name in another namespace, is no flat file.
  EXPECT_FALSE(openBytes("<?xml version=\"1.0\"?><!-- office:document --><html/>"));
  EXPECT_FALSE(openBytes("<x:document xmlns:x=\"urn:other\"/>"));
}

TEST(OdfText, LongParagraphAndDoctypeWithCommentAreRead) {
  std::vector<std::string> u = units(test::hostile::odtLongRun(1536 * 1024, "NEEDLE"));
  ASSERT_EQ(u.size(), 1u);
  EXPECT_EQ(u[0].substr(0, 6), "NEEDLE");
  EXPECT_EQ(u[0].size(), 6u + 1536 * 1024);
  EXPECT_EQ(
      units(test::hostile::odfPackage("text", "<office:text><text:p>found</text:p></office:text>",
                                      "<!DOCTYPE r [<!-- it's only a comment -->]>")),
      (std::vector<std::string>{"found"}));
}

// Checks order but not completeness: other units may lie between the expected ones, since the scan
// skips whatever does not match.
TEST(OdfText, PresentationSlidesTablesAndNotes) {
  std::vector<std::string> u = units(fixture("slides.odp"));
  const std::vector<std::string> inOrder = {"First slide title",  "Bullet one",      "Bullet two",
                                            "Second slide title", "Table cell A1",   "表格单元",
                                            "Speaker notes 讲稿", "Third slide text"};
  std::size_t at = 0;
  for (const std::string& want : inOrder) {
    while (at < u.size() && u[at] != want) ++at;
    // Stops the test at the first text not found; at is then at the end, and the later texts would
    // all fail too.
    ASSERT_LT(at, u.size()) << "missing or out of order: " << want;
  }
}

// Runs of blanks collapse to one space and are trimmed at the paragraph's ends, while text:s adds
// spaces that are kept: text:c="3" after b gives three of them. A nested paragraph is a unit of
// its own and comes first, because it ends before the one around it: "inner", then "outer more".
// Paragraphs left with no text give no unit.
TEST(OdfText, BlanksMixedContentAndSkippedElements) {
  struct Case {
    const char* body;
    std::vector<std::string> units;
  } cases[] = {
      {"<text:p>  a \n\t b  </text:p>", {"a b"}},
      {"<text:p>a<text:s/>b<text:s text:c=\"3\"/>c</text:p>", {"a b   c"}},
      {"<text:p>x <text:span>y</text:span> z</text:p>", {"x y z"}},
      {"<text:p>one<text:line-break/>two<text:tab/>three</text:p>", {"one\ntwo\tthree"}},
      {"<text:p>a<text:bookmark/>b&amp;c<text:span/>d</text:p>", {"ab&cd"}},
      {"<text:p>cut<office:annotation><text:p>note</text:p></office:annotation>here</text:p>",
       {"cuthere"}},
      {"<text:p>base<text:ruby><text:ruby-base>R</text:ruby-base><text:ruby-text>r</text:ruby-text>"
       "</text:ruby>end</text:p>",
       {"baseRend"}},
      {"<text:tracked-changes><text:changed-region><text:deletion><text:p>gone</text:p>"
       "</text:deletion></text:changed-region></text:tracked-changes><text:p>kept</text:p>",
       {"kept"}},
      {"<text:p>outer<draw:frame><draw:text-box><text:p>inner</text:p></draw:text-box>"
       "</draw:frame> more</text:p>",
       {"inner", "outer more"}},
      {"<text:p/><text:p>   </text:p>", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(units(package(c.body)), c.units) << c.body;
}

TEST(OdfText, TextAfterAnEndTagIsReadWholeAcrossReadPieces) {
  // Mixed content longer than the reader's raw pieces, with multi-byte characters and
  // references where a piece may end.
  std::string tail;
  // Seven steps make 29 bytes: one five-byte reference and six times a three-byte character with
  // an x. Unless the piece size is a multiple of 29, successive piece ends fall at different
  // places in the pattern, inside references and characters too. The whole tail is 12,429 bytes.
  for (int i = 0; i < 3000; ++i) tail += i % 7 == 0 ? "&amp;" : "文x";
  std::vector<std::string> u =
      units(package("<text:p><text:span>s</text:span>" + tail + "</text:p>"));
  // A text split at a piece end would show up as a second unit; the check also guards the index
  // below.
  ASSERT_EQ(u.size(), 1u);
  std::string expected = "s";
  for (int i = 0; i < 3000; ++i) expected += i % 7 == 0 ? "&" : "文x";
  EXPECT_EQ(u[0], expected);
}

// The sink answers true on its first call, so the reader must return true and never offer "b". A
// second call would leave calls at 2.
TEST(OdfText, ReadingStopsAtTheUnitTheSinkWanted) {
  std::optional<OdfDocument> doc = openBytes(package("<text:p>a</text:p><text:p>b</text:p>"));
  ASSERT_TRUE(doc);
  int calls = 0;
  auto content = doc->openContent();
  EXPECT_TRUE(readOdfTextUnits(*content, [&calls](std::u16string_view) { return ++calls == 1; }));
  EXPECT_EQ(calls, 1);
}

// The content.xml in this package is plain, readable XML. The refusal can only come from the
// encryption-data element in its manifest entry, so the manifest has to be looked at before the
// content is trusted.
TEST(OdfPackage, EncryptedContentIsRefusedWithThePasswordReason) {
  const std::string manifest =
      R"(<?xml version="1.0"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">)"
      R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>)"
      R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml">)"
      R"(<manifest:encryption-data manifest:checksum="x"/></manifest:file-entry></manifest:manifest>)";
  try {
    openBytes(package("<text:p>x</text:p>", "text", manifest));
    FAIL() << "an encrypted package opened";
  } catch (const OdfError& e) {
    EXPECT_NE(std::string(e.what()).find("password-protected"), std::string::npos) << e.what();
  }
}

// Foreign input gives an empty optional, which leaves the caller free to try another reader. Only
// a package already known as OpenDocument may throw.
TEST(OdfPackage, WhatIsNotOpenDocumentIsLeftToOthers) {
  test::ZipWriter workbook;
  workbook.add("[Content_Types].xml", "<Types/>");
  workbook.add("xl/workbook.xml", "<workbook/>");
  EXPECT_FALSE(openBytes(workbook.build()));
  EXPECT_FALSE(openBytes("plain text, not a package"));
  EXPECT_FALSE(openBytes(""));
  EXPECT_FALSE(openBytes("<?xml version=\"1.0\"?><html/>"));
  // An OpenDocument media type without its content is a damaged package.
  test::ZipWriter empty;
  empty.add("mimetype", "application/vnd.oasis.opendocument.text", 0);
  EXPECT_THROW(openBytes(empty.build()), OdfError);
  // Cut off before its central directory.
  std::string cut = package("<text:p>x</text:p>");
  // The mimetype entry at the front survives the cut, so this counts as a damaged package and not
  // as foreign input.
  EXPECT_THROW(openBytes(cut.substr(0, cut.size() / 2)), OdfError);
}

// A repeated cell is reported once for each position, as "Rep" in columns 2 to 4 shows, and the
// paragraphs of one cell are joined by a line feed.
TEST(OdsCells, SheetsPositionsRepeatsAndParagraphs) {
  const std::vector<Cell> expected = {
      {"Alpha", 0, 0, "Name"},      {"Alpha", 0, 1, "Value"},
      {"Alpha", 0, 2, "Rep"},       {"Alpha", 0, 3, "Rep"},
      {"Alpha", 0, 4, "Rep"},       {"Alpha", 1, 0, "苹果"},
      {"Alpha", 1, 1, "12.5"},      {"Alpha", 2, 0, "Line one\nLine two"},
      {"Alpha", 2, 1, "Neighbour"}, {"Beta", 0, 0, "Second sheet text"},
      {"Beta", 1, 0, "concat"}};
  EXPECT_EQ(cells(fixture("cells.ods")), expected);
  EXPECT_EQ(cells(fixture("cells.fods")), expected);
}

// Empty cells are not reported but still count: the value is in column 0, the repeated blank takes
// 1 and 2, so "shown" is in column 3.
TEST(OdsCells, StringValueStandsInForMissingParagraphsCommentsAndShapesDoNot) {
  std::string body =
      "<office:spreadsheet><table:table table:name=\"S\"><table:table-row>"
      "<table:table-cell office:value-type=\"string\" office:string-value=\"from value\"/>"
      "<table:table-cell table:number-columns-repeated=\"2\"/>"
      "<table:table-cell><office:annotation><text:p>comment</text:p></office:annotation>"
      "<draw:frame><draw:text-box><text:p>shape</text:p></draw:text-box></draw:frame>"
      "<text:p>shown</text:p></table:table-cell>"
      "</table:table-row></table:table></office:spreadsheet>";
  EXPECT_EQ(cells(package(body, "spreadsheet")),
            (std::vector<Cell>{{"S", 0, 0, "from value"}, {"S", 0, 3, "shown"}}));
}

// Expanded in full, the first row alone would be 1,048,576 × 16,384 cells, about 17 billion.
TEST(OdsCells, HugeRepeatsEndQuicklyAndKeepEveryText) {
  // Every row and column of a large sheet repeated with text: copies stop at the budget,
  // each text is still given, and positions after the repeat stay right.
  std::string body =
      "<office:spreadsheet><table:table table:name=\"S\">"
      "<table:table-row table:number-rows-repeated=\"1048576\">"
      "<table:table-cell table:number-columns-repeated=\"16384\"><text:p>everywhere</text:p>"
      "</table:table-cell></table:table-row>"
      "<table:table-row><table:table-cell table:number-columns-repeated=\"2147483647\"/>"
      "<table:table-cell><text:p>after</text:p></table:table-cell></table:table-row>"
      "</table:table></office:spreadsheet>";
  auto start = std::chrono::steady_clock::now();
  std::vector<Cell> c = cells(package(body, "spreadsheet"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // The slack of 2 leaves room for the two texts themselves on top of the budgeted copies.
  EXPECT_LE(c.size(), static_cast<std::size_t>(kMaxRepeatedCells) + 2);
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(c.front(), (Cell{"S", 0, 0, "everywhere"}));
  EXPECT_EQ(c.back().text, "after");
  // The repeat covers rows 0 to 1,048,575, so the next row is 1,048,576 although most copies were
  // never reported.
  EXPECT_EQ(c.back().row, 1048576);
}

}  // namespace
}  // namespace lorvane::opendocument
