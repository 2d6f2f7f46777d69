/*
 * Builds workbook packages in memory, loads them through TXLSDocument and compares what the reader
 * stored with what each test expects. A package goes from WorkbookPackage or a hostile-file
 * builder through MemorySource into the document; describe and dumpStore then turn the stored
 * cells into text that can be compared, and loadError does the same for failures. Some tests state
 * their expectations by hand, while others load two forms of the same content and require equal
 * results. The memory test alone drives TXLSReadXLSX directly, because it has to set a limit
 * before the load starts.
 */
#include "spreadsheet/xlsx/read_xlsx.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

#include "platform/text_codec.h"
#include "spreadsheet/xls_document.h"
#include "tests/hostile/hostile_files.h"
#include "tests/xlsx/workbook_package.h"

namespace lorvane {
namespace {

using test::sharedStrings;
using test::SheetPart;
using test::WorkbookPackage;
using test::worksheet;

// A cell as "kind:value", "none" when nothing is stored.
std::string describe(const TXLSCellStore& store, int col, int row) {
  TXLSCellItem item;
  // The column comes before the row and both count from zero, so B3 is looked up as (1, 2). "none"
  // means that no cell is stored there, while "blank" is a stored cell without a value.
  if (!store.FindCell(col, row, item)) return "none";
  // The stream keeps its default of six significant digits, so 12345.67 comes out as 12345.7.
  // Where the exact value matters, dumpStore prints it separately.
  std::ostringstream out;
  switch (TXLSCellStore::CellType(item)) {
    case xctBlank:
      return "blank";
    case xctBoolean:
      return TXLSCellStore::GetBoolean(item) ? "bool:1" : "bool:0";
    case xctError:
      return "error:" + std::to_string(TXLSCellStore::GetError(item));
    case xctString:
      return "string:" + utf16ToUtf8(store.GetString(item));
    case xctFloat:
      out << "float:" << TXLSCellStore::GetFloat(item);
      return out.str();
    // Kinds stored as formula results carry an extra f in front (ffloat, fstring, fbool, ferror),
    // so an expectation also tells whether the reader took the cell for a formula, even when the
    // value is the same as that of a plain cell.
    case xctFloatFormula:
      out << "ffloat:" << TXLSCellStore::GetFormulaValFloat(item);
      return out.str();
    case xctStringFormula:
      return "fstring:" + utf16ToUtf8(TXLSCellStore::GetFormulaValString(item));
    case xctBooleanFormula:
      return TXLSCellStore::GetFormulaValBoolean(item) ? "fbool:1" : "fbool:0";
    case xctErrorFormula:
      return "ferror:" + std::to_string(TXLSCellStore::GetFormulaValError(item));
    default:
      return "?";
  }
}

// Method is the zip compression method given to the package builder: 8 deflates the parts, 0
// stores them as they are. The document belongs to the caller, who can inspect it after the load;
// a failed load leaves by exception.
void load(TXLSDocument& doc, const WorkbookPackage& pkg, std::uint16_t method = 8) {
  doc.LoadFromStream(std::make_shared<MemorySource>(pkg.build(method)));
}

// Turns a failed load into its message, so that a test can compare the wording. "(no error)"
// stands for a load that came through, which lets one comparison cover success as well.
std::string loadError(const WorkbookPackage& pkg) {
  try {
    TXLSDocument doc;
    load(doc, pkg);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Three strings with indexes 0 to 2, shared by several tests. Index 3 is therefore the first one
// past the table, which the failure cases rely on; adding a string here would change what they
// test.
const std::string kStrings =
    sharedStrings("<si><t>zero</t></si><si><t>one</t></si><si><t>two</t></si>");

// Loads one workbook for each row of the table, so that no case can lean on cells or formulas left
// by another. Besides the plain forms, the table pins down how malformed ones are read: a shared
// string index of "x" counts as 0 and gives "zero", and an unknown type is read as a boolean.
TEST(ReadXlsx, CellTable) {
  struct Case {
    const char* label;
    std::string cell;  // the c element, at column/row given by its r
    // Position where the result is looked up, counted from zero: XFD1048576 becomes column 16383
    // and row 1048575, since XFD is 24*676 + 6*26 + 4 = 16384 counted from one.
    int col, row;
    std::string expected;
  } cases[] = {
      {"shared string", "<c r=\"B3\" t=\"s\"><v>2</v></c>", 1, 2, "string:two"},
      {"shared string index not a number", "<c r=\"A1\" t=\"s\"><v>x</v></c>", 0, 0, "string:zero"},
      {"number without t", "<c r=\"A1\"><v>1.5</v></c>", 0, 0, "float:1.5"},
      {"number that does not parse", "<c r=\"A1\" t=\"n\"><v>abc</v></c>", 0, 0, "float:0"},
      {"number with exponent", "<c r=\"C2\"><v>-1.25E+2</v></c>", 2, 1, "float:-125"},
      {"boolean TRUE", "<c r=\"A1\" t=\"b\"><v>TRUE</v></c>", 0, 0, "bool:1"},
      {"boolean yes", "<c r=\"A1\" t=\"b\"><v>yes</v></c>", 0, 0, "bool:0"},
      {"unknown type reads as boolean", "<c r=\"A1\" t=\"zzz\"><v>1</v></c>", 0, 0, "bool:1"},
      {"type in another case", "<c r=\"A1\" t=\"STR\"><v>up</v></c>", 0, 0, "string:up"},
      {"error #N/A", "<c r=\"A1\" t=\"e\"><v>#N/A</v></c>", 0, 0, "error:7"},
      {"unknown error", "<c r=\"A1\" t=\"e\"><v>#BOGUS</v></c>", 0, 0, "error:0"},
      {"date with value is dropped", "<c r=\"A1\" t=\"d\"><v>2020-01-01</v></c>", 0, 0, "none"},
      {"date without value", "<c r=\"A1\" t=\"d\"/>", 0, 0, "blank"},
      {"empty value is absent", "<c r=\"A1\"><v></v></c>", 0, 0, "blank"},
      {"string", "<c r=\"A1\" t=\"str\"><v>abc</v></c>", 0, 0, "string:abc"},
      {"string with references", "<c r=\"A1\" t=\"str\"><v>a&amp;b&#20320;</v></c>", 0, 0,
       "string:a&b你"},
      {"inline string trimmed", "<c r=\"A1\" t=\"inlineStr\"><is><t> abc </t></is></c>", 0, 0,
       "string:abc"},
      {"inline string preserved",
       "<c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> abc </t></is></c>", 0, 0,
       "string: abc "},
      {"inline string runs",
       "<c r=\"A1\" t=\"inlineStr\"><is><r><t>ab</t></r><r><rPr><b/></rPr><t>cd</t></r></is></c>",
       0, 0, "string:abcd"},
      {"inline string with a value is dropped",
       "<c r=\"A1\" t=\"inlineStr\"><v>1</v><is><t>x</t></is></c>", 0, 0, "none"},
      {"inline string CDATA", "<c r=\"A1\" t=\"inlineStr\"><is><t><![CDATA[<x>]]></t></is></c>", 0,
       0, "string:<x>"},
      {"formula without value", "<c r=\"A1\"><f>1+1</f></c>", 0, 0, "ffloat:0"},
      {"formula number", "<c r=\"A1\"><f>1+1</f><v>2</v></c>", 0, 0, "ffloat:2"},
      {"formula string", "<c r=\"A1\" t=\"str\"><f>A2</f><v>hi</v></c>", 0, 0, "fstring:hi"},
      {"formula boolean", "<c r=\"A1\" t=\"b\"><f>A2</f><v>t</v></c>", 0, 0, "fbool:1"},
      {"formula error", "<c r=\"A1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>", 0, 0, "ferror:2"},
      {"formula inline string", "<c r=\"A1\" t=\"inlineStr\"><f>B1</f><is><t>in</t></is></c>", 0, 0,
       "fstring:in"},
      {"formula shared string", "<c r=\"A1\" t=\"s\"><f>B1</f><v>1</v></c>", 0, 0, "fstring:one"},
      {"formula shared string without value", "<c r=\"A1\" t=\"s\"><f>B1</f><v></v></c>", 0, 0,
       "fstring:"},
      {"absolute reference", "<c r=\"$D$4\"><v>4</v></c>", 3, 3, "float:4"},
      {"last column", "<c r=\"XFD1048576\"><v>9</v></c>", 16383, 1048575, "float:9"},
      {"v-prefixed child is the value", "<c r=\"A1\"><vv>3</vv></c>", 0, 0, "float:3"},
  };
  for (const Case& c : cases) {
    WorkbookPackage pkg;
    pkg.sst = kStrings;
    // The enclosing row always says r="1", yet the B3 case expects row index 2: the row in a
    // cell's own reference wins over that of its row element.
    pkg.sheets.push_back({"S", worksheet("<row r=\"1\">" + c.cell + "</row>")});
    TXLSDocument doc;
    try {
      load(doc, pkg);
    } catch (const std::exception& e) {
      // An unexpected exception is recorded against its label and the loop goes on, so one broken
      // case does not hide the results of those after it.
      ADD_FAILURE() << c.label << ": " << e.what();
      continue;
    }
    // This has to be an ASSERT, because the next line indexes the first worksheet and must not run
    // when there is none.
    ASSERT_EQ(doc.FManager.FWorksheets.Count(), 1);
    EXPECT_EQ(describe(doc.FManager.FWorksheets[0].FCells, c.col, c.row), c.expected) << c.label;
  }
}

// Covers references that are absent or unusable. The reader then counts on from the last position
// it knew, so the expected places depend on the order of the elements.
TEST(ReadXlsx, CellPositionsWithoutAReferenceFollowTheRow) {
  WorkbookPackage pkg;
  // Traced from zero: B5 is column 1 of row 4, the cell without a reference takes column 2, and
  // "bad" takes column 3. The row without a number becomes row 5, and its first cell starts again
  // at column 0.
  pkg.sheets.push_back(
      {"S",
       worksheet("<row r=\"5\"><c r=\"B5\"><v>1</v></c><c><v>2</v></c><c r=\"bad\"><v>3</v></c>"
                 "</row><row><c><v>4</v></c></row><row r=\"0\"><c r=\"XFE1\"><v>5</v></c></row>")});
  TXLSDocument doc;
  load(doc, pkg);
  const TXLSCellStore& s = doc.FManager.FWorksheets[0].FCells;
  EXPECT_EQ(describe(s, 1, 4), "float:1");
  EXPECT_EQ(describe(s, 2, 4), "float:2");
  EXPECT_EQ(describe(s, 3, 4), "float:3");
  EXPECT_EQ(describe(s, 0, 5), "float:4");
  // Row 0 and column XFE are no positions of the sheet: the row follows the previous
  // row and the cell the previous cell of its row.
  EXPECT_EQ(describe(s, 0, 6), "float:5");
}

// Checks that a cell counts as a formula result even when it has no formula text of its own:
// through an empty f element that names a shared formula, or through its place inside an array
// area.
TEST(ReadXlsx, SharedAndArrayFormulas) {
  WorkbookPackage pkg;
  pkg.sheets.push_back(
      {"S",
       worksheet(
           "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A3\" si=\"0\">B1*2</f><v>2</v></c>"
           "<c r=\"C1\"><f t=\"array\" ref=\"C1:D2\">E1:F2</f><v>7</v></c><c "
           "r=\"D1\"><v>8</v></c></row>"
           "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>4</v></c>"
           "<c r=\"C2\" t=\"str\"><v>nine</v></c><c r=\"E2\"><v>10</v></c></row>"
           "<row r=\"5\"><c r=\"A5\"><f t=\"shared\" si=\"0\"/><v>6</v></c></row>")});
  TXLSDocument doc;
  load(doc, pkg);
  const TXLSCellStore& s = doc.FManager.FWorksheets[0].FCells;
  EXPECT_EQ(describe(s, 0, 0), "ffloat:2");
  EXPECT_EQ(describe(s, 0, 1), "ffloat:4");
  // A5 lies outside the ref A1:A3 of the shared formula. Its own f element with si="0" is enough
  // to make it a formula cell.
  EXPECT_EQ(describe(s, 0, 4), "ffloat:6");
  EXPECT_EQ(describe(s, 2, 0), "ffloat:7");
  EXPECT_EQ(describe(s, 3, 0), "ffloat:8");  // member of the array area
  // C2 has no f element, but it lies in the area C1:D2 given at C1. Its type still decides the
  // kind, so the text is stored as a string result.
  EXPECT_EQ(describe(s, 2, 1), "fstring:nine");
  EXPECT_EQ(describe(s, 4, 1), "float:10");  // outside it
}

// Checks the text kept for each item of the table and that no item is skipped. Cells refer to
// strings by index, so the empty third item must keep its place or every later index would point
// to the wrong text.
TEST(ReadXlsx, SharedStrings) {
  WorkbookPackage pkg;
  // A plain t is trimmed, but the runs " a" and "b " join to " ab " with their outer spaces kept.
  // An xml:space attribute keeps the spaces even with the value "default", CDATA is trimmed like
  // plain text, the _x000D_ sequence stays as written and the phonetic text is left out.
  pkg.sst = sharedStrings(
      "<si><t>  x  </t></si>"
      "<si><r><t> a</t></r><r><t>b </t></r></si>"
      "<si></si>"
      "<si><t>A_x000D_B</t></si>"
      "<si><t>課</t><rPh sb=\"0\" eb=\"1\"><t>カ</t></rPh><phoneticPr fontId=\"1\"/></si>"
      "<si><t xml:space=\"default\"> kept </t></si>"
      "<si><t><![CDATA[ c<d ]]></t></si>"
      "<si><t>\t\n</t></si>");
  pkg.sheets.push_back({"S", worksheet("<row r=\"1\"><c r=\"A1\"/></row>")});
  TXLSDocument doc;
  load(doc, pkg);
  const TXLSSharedStrings& sst = doc.FManager.FSST;
  // The loop below reads eight items by index, so a wrong count has to end the test here.
  ASSERT_EQ(sst.TotalCount(), 8);
  const char* expected[] = {"x", " ab ", "", "A_x000D_B", "課", " kept ", "c<d", ""};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(utf16ToUtf8(sst.GetItemText(i)), expected[i]) << i;
  // Item 1 is the one built from r elements; besides the joined text its formatting runs must be
  // kept too.
  EXPECT_FALSE(sst.getItemRuns(1).empty());
}

// Elements have to be matched by namespace and local name, not by the prefix as written. The
// strings, the sheet and the workbook part all use a prefix here, so a literal comparison in the
// reading of one of them would lose the text.
TEST(ReadXlsx, PrefixedPartsReadLikeUnprefixed) {
  const std::string ns = std::string(" xmlns:x=\"") + test::kMainNs + "\"";
  WorkbookPackage pkg;
  pkg.sst = "<x:sst" + ns + "><x:si><x:t>prefixed string</x:t></x:si></x:sst>";
  pkg.sheets.push_back(
      {"S", "<x:worksheet" + ns +
                "><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c>"
                "<x:c r=\"B1\" t=\"inlineStr\"><x:is><x:t>inline</x:t></x:is></x:c>"
                "</x:row></x:sheetData></x:worksheet>"});
  // Here the relationship id sits under the prefix rel instead of the usual r, so the sheet is
  // found only if that attribute too is resolved through its namespace.
  pkg.workbookXml = "<x:workbook" + ns + " xmlns:rel=\"" + test::kRelNs +
                    "\"><x:sheets><x:sheet name=\"P\" sheetId=\"1\" rel:id=\"rId1\"/></x:sheets>"
                    "</x:workbook>";
  TXLSDocument doc;
  load(doc, pkg);
  ASSERT_EQ(doc.Count(), 1);
  doc.BeginFindText();
  EXPECT_TRUE(doc.FindText(u"prefixed string", false));
  doc.BeginFindText();
  EXPECT_TRUE(doc.FindText(u"inline", false));

  // A prefix bound to some other namespace still matches nothing.
  WorkbookPackage other = pkg;
  // Only the sheet part changes; the strings and the workbook are still those of the first
  // package. The sheet is therefore listed as before, and its cell disappears solely because x now
  // names another namespace.
  other.sheets[0].xml =
      "<x:worksheet xmlns:x=\"urn:other\"><x:sheetData><x:row r=\"1\">"
      "<x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c></x:row></x:sheetData></x:worksheet>";
  TXLSDocument empty;
  load(empty, other);
  EXPECT_EQ(describe(empty.FManager.FWorksheets[0].FCells, 0, 0), "none");
}

// Strict Open XML workbooks name their elements, attributes and relationship types
// in the purl.oclc.org namespaces; they read like the transitional ones, whatever
// prefix their parts use.
TEST(ReadXlsx, StrictWorkbooks) {
  // Wraps rows in a worksheet whose namespaces are the Strict ones. The worksheet helper is not
  // used for these sheets, and sheet B writes its root by hand so as to use a prefix of its own.
  auto strictSheet = [](const std::string& rows) {
    return std::string("<worksheet xmlns=\"") + test::kStrictMainNs + "\" xmlns:r=\"" +
           test::kStrictRelNs + "\"><sheetData>" + rows + "</sheetData></worksheet>";
  };
  WorkbookPackage pkg;
  pkg.strict = true;
  pkg.sst =
      std::string("<sst xmlns=\"") + test::kStrictMainNs + "\"><si><t>strict shared</t></si></sst>";
  pkg.sheets.push_back({"A", strictSheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                                         "<c r=\"B1\" t=\"inlineStr\"><is><t>strict inline</t>"
                                         "</is></c><c r=\"C1\" t=\"str\"><f>\"x\"</f>"
                                         "<v>strict result</v></c></row>")});
  pkg.sheets.push_back(
      {"B", "<s:worksheet xmlns:s=\"" + std::string(test::kStrictMainNs) +
                "\"><s:sheetData><s:row r=\"2\"><s:c r=\"B2\"><s:v>42.5</s:v></s:c></s:row>"
                "</s:sheetData></s:worksheet>"});
  TXLSDocument doc;
  load(doc, pkg);
  ASSERT_EQ(doc.Count(), 2);
  EXPECT_EQ(doc.FManager.FWorksheets[1].FName, u"B");
  // The first three texts come from the three string forms of sheet A: shared, inline and formula
  // result. 42.5 is a numeric cell in sheet B, so finding it also shows that the search goes on to
  // the second sheet and looks at numbers as text.
  for (const char16_t* text : {u"strict shared", u"strict inline", u"strict result", u"42.5"}) {
    doc.BeginFindText();
    EXPECT_TRUE(doc.FindText(text, false)) << utf16ToUtf8(text);
  }
  // The cell the Strict part gives is the one its transitional twin gives.
  WorkbookPackage plain;
  plain.sst = sharedStrings("<si><t>strict shared</t></si>");
  plain.sheets.push_back({"A", worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>")});
  TXLSDocument twin;
  load(twin, plain);
  EXPECT_EQ(describe(doc.FManager.FWorksheets[0].FCells, 0, 0),
            describe(twin.FManager.FWorksheets[0].FCells, 0, 0));
}

// Sheets other than ordinary visible ones keep their place in the list: a chart sheet is counted
// and marked, and a very hidden sheet is read and searched like the others.
TEST(ReadXlsx, Sheets) {
  WorkbookPackage pkg;
  pkg.sheets.push_back(
      {"One", worksheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>first</v></c></row>")});
  pkg.sheets.push_back({"Chart",
                        "<chartsheet xmlns=\"" + std::string(test::kMainNs) +
                            "\"><sheetPr/><drawing r:id=\"rId1\"/></chartsheet>",
                        "chartsheet"});
  pkg.sheets.push_back({"Hidden",
                        worksheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>secret</v></c></row>"),
                        "worksheet", "veryHidden"});
  TXLSDocument doc;
  // Method 0 stores the parts uncompressed, so this load also goes through packages that are not
  // deflated.
  load(doc, pkg, 0);
  ASSERT_EQ(doc.Count(), 3);
  EXPECT_EQ(doc.FManager.FWorksheets[0].FName, u"One");
  EXPECT_TRUE(doc.FManager.FWorksheets[1].FIsChartSheet);
  EXPECT_EQ(doc.FManager.FWorksheets[2].FState, kSheetVeryHidden);
  doc.BeginFindText();
  EXPECT_TRUE(doc.FindText(u"secret", false));
  doc.BeginFindText();
  EXPECT_FALSE(doc.FindText(u"Chart", false));  // sheet names are not cell text

  WorkbookPackage noIds = pkg;
  // The sheet element has no relationship id, so nothing ties it to a part. The load succeeds and
  // the sheet is left out of the list, although the package still carries the three sheet parts.
  noIds.workbookXml = "<workbook xmlns=\"" + std::string(test::kMainNs) +
                      "\"><sheets><sheet name=\"A\" sheetId=\"1\"/></sheets></workbook>";
  TXLSDocument none;
  load(none, noIds);
  EXPECT_EQ(none.Count(), 0);
}

// Each case must fail with exactly the given message, spelling included, so a changed wording in
// the reader has to be changed here as well. Several are close relatives of forms that CellTable
// accepts: an unknown error value reads as error 0 in a plain cell, but fails the load once the
// cell has a formula.
TEST(ReadXlsx, Failures) {
  // Puts one cell into row 1 of a package with the three shared strings. Styles stay empty unless
  // a case is about them, since style indexes are checked only when the package has a styles part.
  auto withCell = [](const std::string& cell, const std::string& styles = "") {
    WorkbookPackage pkg;
    pkg.sst = kStrings;
    pkg.styles = styles;
    pkg.sheets.push_back({"S", worksheet("<row r=\"1\">" + cell + "</row>")});
    return pkg;
  };
  // The counts are wrong on purpose: cellXfs claims 99 formats and has 2, and cellStyleXfs has 6.
  // Index 2 and row style 5 would fit the claimed count and the six style formats, so both fail
  // only if the check goes by the real cellXfs entries, where 1 is the last valid index.
  const std::string styles =
      "<styleSheet xmlns=\"" + std::string(test::kMainNs) +
      "\"><cellStyleXfs count=\"9\"><xf/><xf/><xf/><xf/><xf/><xf/></cellStyleXfs>"
      "<cellXfs count=\"99\"><xf/><xf><alignment/></xf></cellXfs></styleSheet>";
  struct Case {
    const char* label;
    WorkbookPackage pkg;
    std::string message;
  } cases[] = {
      {"formula with unknown error", withCell("<c r=\"A1\" t=\"e\"><f>X</f><v>#BOGUS</v></c>"),
       "Invalid error value"},
      {"date formula", withCell("<c r=\"A1\" t=\"d\"><f>NOW()</f><v>2020</v></c>"),
       "Date cells not supported"},
      {"style index past the cell formats", withCell("<c r=\"A1\" s=\"2\"><v>1</v></c>", styles),
       "List index out of bounds (2)"},
      {"row style past the cell formats",
       [&] {
         // The row has no cells, so the failure can come only from the style of the row itself.
         WorkbookPackage p;
         p.styles = styles;
         p.sheets.push_back({"S", worksheet("<row r=\"1\" s=\"5\" customFormat=\"1\"/>")});
         return p;
       }(),
       "List index out of bounds (5)"},
      {"shared string index past the table", withCell("<c r=\"A1\" t=\"s\"><v>3</v></c>"),
       "Index out of range"},
      {"dialog sheet",
       [] {
         WorkbookPackage p;
         p.sheets.push_back({"D", "<dialogsheet/>", "dialogsheet"});
         return p;
       }(),
       "OPC Item is not of excpected type \"" + std::string(test::kRelNs) + "/worksheet\""},
      {"broken worksheet XML", withCell("<c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"s"),
       "Unexpected end of file in XML"},
  };
  for (const Case& c : cases) EXPECT_EQ(loadError(c.pkg), c.message) << c.label;

  // In range: no failure.
  EXPECT_EQ(loadError(withCell("<c r=\"A1\" s=\"1\"><v>1</v></c>", styles)), "(no error)");
}

// Packages whose parts are UTF-16 read like their UTF-8 twins: the text is found,
// not lost to an empty read or a misleading index error.
TEST(ReadXlsx, Utf16PartsAreRead) {
  // In each case a byte order mark, an XML declaration or both tell the reader the encoding. The
  // last case turns packagePartsToo off, which leaves the parts describing the package out of the
  // change.
  struct Case {
    const char* label;
    bool bigEndian, mark, declaration, packagePartsToo;
  } cases[] = {
      {"LE with a mark and a declaration", false, true, true, true},
      {"BE with a mark, no declaration", true, true, false, true},
      {"LE declared, no mark", false, false, true, true},
      {"BE declared, no mark", true, false, true, true},
      {"workbook parts only", false, true, true, false},
  };
  for (const Case& c : cases) {
    TXLSDocument doc;
    try {
      // The text is handed over as UTF-8 bytes and searched below as UTF-16: E9 9C 80 is U+9700
      // and E8 A6 81 is U+8981. Characters outside ASCII make a mix-up of byte order or encoding
      // show.
      doc.LoadFromStream(std::make_shared<MemorySource>(
          test::hostile::utf16Workbook("\xE9\x9C\x80\xE8\xA6\x81 needle", c.bigEndian, c.mark,
                                       c.declaration, c.packagePartsToo)));
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.label << ": " << e.what();
      continue;
    }
    doc.BeginFindText();
    EXPECT_TRUE(doc.FindText(u"\x9700\x8981 needle", false)) << c.label;
  }
}

// Sheets that name one part (by one relationship or by many) read it once: the
// first of them holds its cells, the others stay empty.
TEST(ReadXlsx, SheetsNamingOnePartReadItOnce) {
  // 2000 sheets share one part, so reading it again for each of them would multiply both the time
  // and the cells.
  const std::string bytes = test::hostile::sheetsSharingOnePart(2000, 20000, "needle");
  TXLSDocument doc;
  doc.LoadFromStream(std::make_shared<MemorySource>(bytes));
  ASSERT_EQ(doc.FManager.FWorksheets.Count(), 2000);
  EXPECT_EQ(describe(doc.FManager.FWorksheets[0].FCells, 0, 0), "float:1");
  EXPECT_EQ(describe(doc.FManager.FWorksheets[1999].FCells, 0, 0), "none");
  // The last sheet has no cells but is still listed under its own name; only the reading of the
  // part is skipped, not the sheet.
  EXPECT_EQ(doc.FManager.FWorksheets[1999].FName, u"S2000");
  doc.BeginFindText();
  EXPECT_TRUE(doc.FindText(u"needle", false));

  WorkbookPackage pkg;
  pkg.sheets.push_back({"A", worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")});
  // Both sheets use the same relationship id here, so this covers the case of one relationship
  // named twice.
  pkg.workbookXml = test::hostile::workbookXml({"rId1", "rId1"});
  TXLSDocument same;
  load(same, pkg);
  ASSERT_EQ(same.FManager.FWorksheets.Count(), 2);
  EXPECT_EQ(describe(same.FManager.FWorksheets[0].FCells, 0, 0), "float:1");
  EXPECT_EQ(describe(same.FManager.FWorksheets[1].FCells, 0, 0), "none");
}

// The shared strings and cells a package makes the reader hold are bounded: 32 times
// the package's size, 256 MB at least (here a smaller limit shows it).
TEST(ReadXlsx, WorkbookMemoryIsBounded) {
  // Loads through the reader itself, since the limit has to be set between creating the reader and
  // calling loadFromSource. Clear and BeforeRead prepare the document first. The result has the
  // same form as that of loadError.
  auto loadLimited = [](const std::string& bytes, std::uint64_t limit) -> std::string {
    TXLSDocument doc;
    doc.Clear(0);
    doc.FManager.BeforeRead();
    TXLSReadXLSX reader(doc.FManager);
    reader.setMemoryLimit(limit);
    try {
      reader.loadFromSource(std::make_shared<MemorySource>(bytes));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(no error)";
  };
  const std::string tooLarge =
      "Workbook too large: its cells and strings would take more than 1 MB of memory";
  // A quarter of a million tiny strings from a few kilobytes.
  const std::string strings = test::hostile::sharedStringBomb(4 << 20);
  // The package must stay small for the test to mean anything: under 50000 bytes that still exceed
  // 1 MB once read. The same bytes then load with a limit of 64 MB, so it is the limit that stops
  // them and not their form.
  EXPECT_LT(strings.size(), 50000u);
  EXPECT_EQ(loadLimited(strings, 1 << 20), tooLarge);
  EXPECT_EQ(loadLimited(strings, 64 << 20), "(no error)");
  // Cells: the store is held against the limit as it fills.
  WorkbookPackage cells;
  cells.sheets.push_back({"S", test::hostile::numberRows(8 << 20)});
  EXPECT_EQ(loadLimited(cells.build(), 1 << 20), tooLarge);
  // The same package under the larger limit again shows that the number rows themselves are
  // readable.
  EXPECT_EQ(loadLimited(cells.build(), 64 << 20), "(no error)");
}

// A formula cell of type s without a value names no shared string: its result is
// empty text, also in a workbook without shared strings and in an array area.
TEST(ReadXlsx, EmptySharedStringFormulaResultIsEmptyText) {
  WorkbookPackage pkg = test::hostile::emptySharedStringFormula("needle");
  // A1 has its own formula and an empty value. D1 has neither formula nor value, but lies in the
  // array area C1:D1 and so becomes a formula result as well; both must give empty text without a
  // look into the string table.
  pkg.sheets[0].xml = worksheet(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><f>B1</f><v></v></c>" +
      test::hostile::inlineTextCell("B1", "needle") +
      "<c r=\"C1\"><f t=\"array\" ref=\"C1:D1\">1</f><v>1</v></c><c r=\"D1\" t=\"s\"/></row>");
  TXLSDocument doc;
  load(doc, pkg);
  const TXLSCellStore& s = doc.FManager.FWorksheets[0].FCells;
  EXPECT_EQ(describe(s, 0, 0), "fstring:");
  EXPECT_EQ(describe(s, 3, 0), "fstring:");
  doc.BeginFindText();
  EXPECT_TRUE(doc.FindText(u"needle", false));
}

// Array areas by the thousand, as many as a row has columns, are no failure; only
// areas that overlap (no spreadsheet program writes them) are bounded in number.
TEST(ReadXlsx, ManyArrayFormulaAreasInOneRow) {
  TXLSDocument doc;
  // 16384 areas, far more than the 1024 that overlapping ones are allowed, must load as long as
  // they stay apart. Column 16383 is the last of the row, so the check reaches the final area.
  load(doc, test::hostile::arrayAreasInOneRow(16384, "needle"));
  const TXLSCellStore& s = doc.FManager.FWorksheets[0].FCells;
  EXPECT_EQ(describe(s, 16383, 0), "ffloat:1");
  doc.BeginFindText();
  EXPECT_TRUE(doc.FindText(u"needle", false));

  // Members of areas: the area registered first holds a cell; an area inside it adds
  // nothing; an area ends after its last row.
  WorkbookPackage areas;
  // B1:B2 lies wholly inside A1:C3, and the data table at D1 counts as an area like the arrays do.
  // E1 has no f element and becomes a formula result through D1:E1; F1 beside that area and E2
  // below it stay plain.
  areas.sheets.push_back(
      {"S", worksheet("<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:C3\">1</f><v>1</v></c>"
                      "<c r=\"B1\"><f t=\"array\" ref=\"B1:B2\">1</f><v>2</v></c>"
                      "<c r=\"D1\"><f t=\"dataTable\" ref=\"D1:E1\" r1=\"A1\"/><v>3</v></c>"
                      "<c r=\"E1\" t=\"str\"><v>e1</v></c><c r=\"F1\"><v>4</v></c></row>"
                      "<row r=\"2\"><c r=\"B2\"><v>5</v></c><c r=\"E2\"><v>6</v></c></row>"
                      "<row r=\"4\"><c r=\"A4\"><v>7</v></c></row>")});
  TXLSDocument a;
  load(a, areas);
  const TXLSCellStore& as = a.FManager.FWorksheets[0].FCells;
  EXPECT_EQ(describe(as, 4, 0), "fstring:e1");
  EXPECT_EQ(describe(as, 5, 0), "float:4");
  EXPECT_EQ(describe(as, 1, 1), "ffloat:5");
  EXPECT_EQ(describe(as, 4, 1), "float:6");
  // A4 is in a column of A1:C3 but one row below it, so the area must no longer apply.
  EXPECT_EQ(describe(as, 0, 3), "float:7");

  std::string overlapping;
  // Area i covers rows i+1 to 2000+i: the first is A1:B2000, the second A2:B2001. Each pair
  // overlaps but neither lies inside the other, so none is dropped as already covered, and 1100 of
  // them pass the bound of 1024.
  for (int i = 0; i < 1100; ++i) {
    overlapping += "<c r=\"A" + std::to_string(i + 1) + "\"><f t=\"array\" ref=\"A" +
                   std::to_string(i + 1) + ":B" + std::to_string(2000 + i) + "\">1</f><v>1</v></c>";
  }
  WorkbookPackage pkg;
  pkg.sheets.push_back({"S", worksheet("<row r=\"1\">" + overlapping + "</row>")});
  EXPECT_EQ(loadError(pkg),
            "More than 1024 array formula areas, some of them overlapping, in one worksheet");
}

// Numbers taken from attributes must not decide how much is allocated. The string table claims
// billions of entries and holds one, and the row number, span, height and style index are all far
// beyond what a sheet can have.
TEST(ReadXlsx, HostileSheets) {
  // Huge numbers in attributes allocate nothing.
  WorkbookPackage counts;
  counts.sst = "<sst xmlns=\"" + std::string(test::kMainNs) +
               "\" count=\"4000000000\" uniqueCount=\"2147483647\"><si><t>a</t></si></sst>";
  // Style 70000 does no harm here because the package sets no styles part to check it against.
  counts.sheets.push_back(
      {"S", worksheet("<row r=\"99999999999\" spans=\"1:2147483647\" ht=\"1e300\"><c r=\"A1\" "
                      "s=\"70000\" t=\"s\"><v>0</v></c></row>")});
  EXPECT_EQ(loadError(counts), "(no error)");
}

// Every stored row and cell of a sheet: row headers, positions, kinds, values,
// styles and formula kinds, in store order.
std::string dumpStore(const TXLSCellStore& store) {
  // Gives a whole sheet as text, so that two loads can be compared with one string comparison and
  // a difference shows the row and column where it lies.
  std::ostringstream out;
  // nextRow gives the first stored row at or after its argument and a negative number when none is
  // left, so the search goes on from row + 1. Rows without cells are dumped too, because their
  // headers count in the comparison.
  for (int row = store.nextRow(0); row >= 0; row = store.nextRow(row + 1)) {
    TXLSRowHeader h;
    store.getRowHeader(row, h);
    out << "row " << row << " o" << int(h.Options) << " s" << h.Style << " l" << int(h.OutlineLevel)
        << " h" << h.Height << "\n";
    RowRunReader reader;
    store.rowRuns(row, reader);
    CellRun run;
    while (reader.next(run)) {
      // Runs marked empty stand for columns without stored cells and are passed over; for the
      // others, the column is the run's first one plus the index.
      if (run.empty) continue;
      for (int i = 0; i < run.count; ++i) {
        const TXLSCellItem item = run.cell(i);
        const int col = run.firstCol + i;
        // The number is printed through both getters whatever the kind of the cell, with 17
        // digits, which is enough to tell any two doubles apart. This catches differences that the
        // six digits of describe would round away.
        out << "  " << col << ": " << describe(store, col, row) << " style "
            << TXLSCellStore::getStyle(item) << " ft "
            << static_cast<int>(TXLSCellStore::getFormulaType(item)) << " values "
            << std::setprecision(17) << TXLSCellStore::GetFloat(item) << " "
            << TXLSCellStore::GetFormulaValFloat(item) << "\n";
      }
    }
  }
  return out.str();
}

// Joins the dumps of all sheets, or gives the message behind "error: ". Two loads that fail thus
// compare equal only if they fail for the same reason.
std::string loadAndDump(const WorkbookPackage& pkg) {
  try {
    TXLSDocument doc;
    load(doc, pkg);
    std::string all;
    for (int i = 0; i < doc.FManager.FWorksheets.Count(); ++i)
      all += dumpStore(doc.FManager.FWorksheets[i].FCells);
    return all;
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  }
}

// Plain rows and cells are read straight from the bytes; a comment in front of
// every tag sends each of them through the tag events instead. Both readings of
// the same sheets must store the same.
TEST(ReadXlsx, DirectReadingOfRowsAndCellsStoresWhatTheEventsStore) {
  // These are start tags only; the cells and the closing tag are added below, and each % becomes
  // the row number. They mix plain forms with ones that need care, such as single quotes, prefixed
  // attributes and unusable numbers.
  const std::vector<std::string> rows = {
      "<row r=\"%\">",
      "<row r=\"%\" spans=\"1:3\" s=\"2\" customFormat=\"1\">",
      "<row r=\"%\" ht=\"15.75\" customHeight=\"1\" hidden=\"true\" x14ac:dyDescent=\"0.25\">",
      "<row>",
      "<row r='%' outlineLevel=\"3\" collapsed=\"1\" thickTop=\"t\">",
      "<row r=\"bad\">",
      "<row r=\"%\" ht=\"2.5\" x:ht=\"40\">",
      "<row r=\"%\" xmlns:x=\"urn:other\" x:ht=\"40\">",
      "<row r=\"%\"><unknown>"};  // its end tag ends the unknown element: nesting goes awry
  // Cells are drawn at random, so columns can repeat, run backwards or name a shared formula whose
  // first cell was never drawn. What such a sheet should store is not stated here; the two
  // readings only have to agree on it.
  const std::vector<std::string> cells = {
      "<c r=\"A%\"><v>1</v></c>",
      "<c r=\"B%\" s=\"1\"><v>12345.67</v></c>",
      "<c r=\"C%\" t=\"s\"><v>2</v></c>",
      "<c t=\"s\" s=\"2\" r=\"D%\"><v>1</v></c>",
      "<c r=\"E%\"><f>A1*2</f><v>84</v></c>",
      "<c r=\"F%\"><f t=\"shared\" ref=\"F1:F9\" si=\"0\">B1&lt;2</f><v>1</v></c>",
      "<c r=\"F%\"><f t=\"shared\" si=\"0\"/><v>0</v></c>",
      "<c r=\"G%\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>a&amp;b</v></c>",
      "<c r=\"H%\" t=\"b\"><v>TRUE</v></c>",
      "<c r=\"H%\" t=\"e\"><v>#N/A</v></c>",
      "<c r=\"I%\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>",
      "<c r=\"J%\" t=\"str\"><v>text &#20320; &lt;x&gt;</v></c>",
      "<c r=\"K%\" t=\"inlineStr\"><is><t> inline </t></is></c>",
      "<c r=\"L%\" s=\"3\"/>",
      "<c r=\"L%\" s=\"3\"><v></v></c>",
      "<c><v>-0.000123</v></c>",
      "<c/>",
      "<c r=\"$M$%\"><v>1E3</v></c>",
      "<c r=\"m%\" t=\"N\"><v>9007199254740993</v></c>",
      "<c r=\"N%\" t=\"zzz\"><v>1</v></c>",
      "<c r=\"O%\" t=\"d\"><v>2020-01-01</v></c>",
      "<c r=\"XFE%\"><v>5</v></c>",
      "<c r=\"A0\"><v>6</v></c>",
      "<c r=\"P%\" s=\"0x10\" vm=\"1\"><v> 7 </v></c>",
      "<c r=\"Q%\" s=\"1234567890\"><v>0.1</v></c>",
      "<c r=\"R%\"   s=\"1\"\n t=\"n\" ><v>3.14159265358979</v></c>",
      "<c r='S%' t='s'><v>0</v></c>",
      "<c r=\"T%\" x:s=\"2\"><v>8</v></c>",
      "<c r=\"U%\" r=\"V%\"><v>9</v></c>",
      "<c r=\"W%\"><v>1</v><v>2</v></c>",
      "<c r=\"X%\">\n  <f ca=\"1\">NOW()</f>\n  <v>4.5</v>\n</c>",
      "<c r=\"Y%\"><v><![CDATA[12]]></v></c>",
      "<c r=\"Z%\"><f t=\"array\" ref=\"Z%:AA%\">1</f><v>1</v></c>",
      "<c r=\"AA%\"><v>2</v></c>",
      "<c r=\"AB%\" t=\"s\"><v>x</v></c>",
      "<c r=\"AC%\"><v>123456789012.5</v></c>",
      "<c r=\"AD%\"><v>-2147483647.25</v></c>",
  };
  auto fill = [](const std::string& text, int row) {
    std::string out;
    for (char c : text) {
      if (c == '%') {
        out += std::to_string(row);
      } else {
        out += c;
      }
    }
    return out;
  };
  const std::string styles = "<styleSheet xmlns=\"" + std::string(test::kMainNs) +
                             "\"><cellXfs count=\"4\"><xf/><xf/><xf/><xf/></cellXfs></styleSheet>";
  // The fixed seed gives the same 40 sheets on every run, so a failure can be repeated. Adding a
  // row or cell form, or changing the order of the draws, changes all sheets after that point.
  unsigned seed = 7;
  // A linear congruential generator whose unsigned product wraps around. The shift drops the low
  // bits, which repeat quickly in such generators. With 32 bits the first draw is 3429651764 >> 8
  // = 13397077, which leaves 1 modulo 12 and gives the first sheet 2 rows.
  auto next = [&] { return (seed = seed * 1103515245 + 12345) >> 8; };
  for (int sheet = 0; sheet < 40; ++sheet) {
    std::string direct, evented;
    const int rowCount = 1 + static_cast<int>(next() % 12);
    for (int r = 1; r <= rowCount; ++r) {
      const std::string row = fill(rows[next() % rows.size()], r);
      direct += row;
      // Both copies get the same drawn text and differ only in the empty comments, so any
      // difference in the stored cells comes from the way they were read.
      evented.append("<!---->").append(row);
      const int cellCount = static_cast<int>(next() % 9);
      for (int c = 0; c < cellCount; ++c) {
        const std::string cell = fill(cells[next() % cells.size()], r);
        direct += cell;
        evented.append("<!---->").append(cell);
      }
      direct += "</row>\n";
      evented += "<!----></row>\n";
    }
    auto package = [&](const std::string& content) {
      WorkbookPackage pkg;
      pkg.sst = kStrings;
      pkg.styles = sheet % 5 == 0 ? styles : "";  // then style indexes can fail the load
      // The root is written out here because the forms above use the prefixes x and x14ac, which
      // must be bound. x names the main namespace, except in the one row form that binds it to
      // another.
      pkg.sheets.push_back({"S", "<worksheet xmlns=\"" + std::string(test::kMainNs) +
                                     "\" xmlns:x=\"" + test::kMainNs +
                                     "\" xmlns:x14ac=\"http://schemas.microsoft.com/office/"
                                     "spreadsheetml/2009/9/ac\"><sheetData>" +
                                     content + "</sheetData></worksheet>"});
      return pkg;
    };
    const std::string expected = loadAndDump(package(evented));
    EXPECT_EQ(loadAndDump(package(direct)), expected) << direct;
    // Equal results would also come from two loads that fail alike. Without a styles part none of
    // these forms may fail, so these sheets must give real dumps; every fifth sheet is exempt
    // because its style indexes are checked against four formats.
    if (sheet % 5 != 0) {
      EXPECT_NE(expected.rfind("error: ", 0), 0u) << expected;
    }
  }
}

// Does for the string table what the test above does for cells: the same random items are read
// once directly and once with a comment in front of each, and text, options and runs must match.
TEST(ReadXlsx, DirectReadingOfSharedStringsAddsWhatTheEventsAdd) {
  const std::vector<std::string> items = {
      "<si><t>plain</t></si>",
      "<si><t>  padded\t</t></si>",
      "<si><t xml:space=\"preserve\">  kept  </t></si>",
      "<si><t xml:space=\"default\"> any value keeps </t></si>",
      "<si><t>a &amp; b &#20320;&#x4F60; &nbsp;x</t></si>",
      "<si><t></t></si>",
      "<si><t/></si>",
      "<si></si>",
      "<si><t>\xE4\xB8\xAD\xE6\x96\x87</t></si>",
      "<si><r><t>rich</t></r><r><rPr><b/></rPr><t> run</t></r></si>",
      "<si><t>with</t><rPh sb=\"0\" eb=\"1\"><t>phonetic</t></rPh></si>",
      "<si><t><![CDATA[<cdata>]]></t></si>",
      "<si>\n  <t>spaced</t>\n</si>",
      "<unknown>",  // later end tags end it first
  };
  std::string direct, evented;
  unsigned seed = 3;
  for (int i = 0; i < 200; ++i) {
    // The generator is the same as above with another seed. The first step gives 3310558080 >> 8 =
    // 12931867, which leaves 11 modulo the 14 items, so the table starts with the CDATA item.
    seed = seed * 1103515245 + 12345;
    const std::string& item = items[(seed >> 8) % items.size()];
    direct += item;
    evented.append("<!---->").append(item);
  }
  auto strings = [](const std::string& content) {
    WorkbookPackage pkg;
    pkg.sst = sharedStrings(content);
    pkg.sheets.push_back({"S", worksheet("")});
    TXLSDocument doc;
    load(doc, pkg);
    std::string all;
    const TXLSSharedStrings& sst = doc.FManager.FSST;
    for (int i = 0; i < sst.TotalCount(); ++i) {
      // Each item becomes one line with its options, its text and then the font runs, so an item
      // added, lost or shifted by one reading shows as a differing line.
      all += std::to_string(sst.Item(i).Options) + ":" + utf16ToUtf8(sst.GetItemText(i)) + "|";
      for (const TXLSFontRun& run : sst.getItemRuns(i))
        all += std::to_string(run.Index) + "," + std::to_string(run.Font) + ";";
      all += "\n";
    }
    return all;
  };
  const std::string expected = strings(evented);
  EXPECT_EQ(strings(direct), expected);
  // Guards against two readings that agree on nothing useful: the item with xml:space="preserve"
  // must be there with its spaces and with options 0.
  EXPECT_NE(expected.find("0:  kept  |"), std::string::npos) << expected;
}

}  // namespace
}  // namespace lorvane

namespace lorvane {
namespace {

// A large deflated sheet is inflated ahead on a helper thread; a stored one is read
// directly. Both give the same cells, and the same failure when the parser stops in the
// middle of the sheet while the helper is still ahead of it.
TEST(ReadXlsx, LargeSheetsReadAheadGiveWhatTheyGiveReadDirectly) {
  std::string rows;
  // Grows the sheet to about 3 MB of XML, which makes it large enough to be read ahead. Each row
  // holds a number, a shared string with an index from 0 to 2, and an inline string; row 1 gives
  // 1.25, "one" and "row 1".
  for (int r = 1; rows.size() < 3000000; ++r) {
    const std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + ".25</v></c><c r=\"B" + n +
            "\" t=\"s\"><v>" + std::to_string(r % 3) + "</v></c><c r=\"C" + n +
            "\" t=\"inlineStr\"><is><t>row " + n + "</t></is></c></row>";
  }
  WorkbookPackage good;
  good.sst = kStrings;
  good.sheets.push_back({"S", worksheet(rows)});
  WorkbookPackage broken = good;
  // A shared string index past the table about a third of the way in: the reader fails
  // with most of the sheet still unread.
  std::string& xml = broken.sheets[0].xml;
  // The search for a closing row tag starts a third of the way in, and the bad cell goes in just
  // before it, so the XML stays well formed and only the index is wrong. The good package was
  // copied before this and stays as it was.
  xml.insert(xml.find("</row>", xml.size() / 3), "<c r=\"D1\" t=\"s\"><v>99999999</v></c>");

  for (const WorkbookPackage* pkg : {&good, &broken}) {
    std::string deflated;
    std::string stored;
    for (std::uint16_t method : {std::uint16_t{8}, std::uint16_t{0}}) {
      // Each method fills its own string, with the dump or with the error message, so that success
      // and failure go through the same comparison below.
      std::string& out = method == 8 ? deflated : stored;
      try {
        TXLSDocument doc;
        load(doc, *pkg, method);
        out = dumpStore(doc.FManager.FWorksheets[0].FCells);
      } catch (const std::exception& e) {
        out = std::string("error: ") + e.what();
      }
    }
    if (pkg == &broken) {
      // The message is shorter than 100 characters, so the cut leaves it whole; it only keeps the
      // output short if the load should succeed and give a long dump.
      EXPECT_EQ(deflated.substr(0, 100), "error: Index out of range");
    }
    EXPECT_GT(deflated.size(), 20u);
    // The strings are compared inside EXPECT_TRUE because EXPECT_EQ would print both in full when
    // they differ, which here means megabytes. The first 200 characters of each are shown instead.
    EXPECT_TRUE(deflated == stored) << deflated.substr(0, 200) << "\n" << stored.substr(0, 200);
  }
}

}  // namespace
}  // namespace lorvane
