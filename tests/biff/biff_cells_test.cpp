// Cell, string and formula records, read into the model and read back from it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/biff/biff_test_support.h"
#include "tests/hostile/hostile_files.h"

namespace lorvane {
namespace {

using testing::BiffStream;
using testing::Bytes;
using testing::doubleValue;
using testing::finds;
using testing::formulaBody;
using testing::loadStream;
using testing::specialValue;

// One worksheet whose substream holds what fill writes; globals get extra records first.
std::vector<std::uint8_t> sheet(const std::function<void(BiffStream&)>& fill,
                                const std::function<void(BiffStream&)>& globals = nullptr,
                                bool biff8 = true) {
  // The stream is a globals substream (BOF type 0x0005) closed by its EOF, then one worksheet
  // substream (BOF type 0x0010). The biff8 flag must reach both BOFs and pick the matching
  // BOUNDSHEET form, or the parts would disagree on the version.
  BiffStream s;
  s.bof(0x0005, biff8);
  biff8 ? s.boundSheet("Sheet1") : s.boundSheet5("Sheet1");
  // Extra globals follow BOF and BOUNDSHEET. Records are numbered from 0, so the first extra one
  // is record # 2, the number SstFailures expects in its error text.
  if (globals) globals(s);
  s.eof().bof(0x0010, biff8);
  fill(s);
  s.eof();
  return s.bytes();
}

// Turns the outcome of a load into text, so that a stream that loads by mistake shows up as
// "(loaded)" in a failed comparison. Only EXLSReadError is caught; another exception type escapes
// and fails the test by itself.
std::string loadError(const std::vector<std::uint8_t>& stream) {
  TXLSWorkbook wb;
  try {
    loadStream(wb, stream);
  } catch (const EXLSReadError& e) {
    return e.what();
  }
  return "(loaded)";
}

// The message after the record prefix and its carriage return.
std::string reason(const std::string& error) {
  // The prefix ends at the first carriage return. A message without one comes back marked, so it
  // cannot equal an expected reason: "(loaded)" becomes "(no prefix) (loaded)".
  std::size_t cr = error.find('\r');
  return cr == std::string::npos ? "(no prefix) " + error : error.substr(cr + 1);
}

// Takes the column first, while record bodies hold the row first. A missing cell is a non-fatal
// failure: the test goes on with a default-constructed item, so checks after it may fail as well.
TXLSCellItem cellAt(TXLSWorkbook& wb, int col, int row) {
  TXLSCellItem cell;
  EXPECT_TRUE(wb.GetItems(0).FCells.FindCell(col, row, cell)) << "no cell at " << col << "," << row;
  return cell;
}

TEST(BiffStrings, SstContinuationSwitchesCharacterWidth) {
  auto globals = [](BiffStream& s) {
    Bytes sst;
    // Both counts, total and unique, are 6: two strings begin in this record and four in the first
    // CONTINUE.
    sst.u32(6).u32(6);
    sst.u16(5).u8(0).ascii("Hello");
    // Six characters: three 1-byte ones here, the rest as 2-byte ones after the break.
    sst.u16(6).u8(0).ascii("abc");
    s.record(0x00FC, sst);
    Bytes cont;
    // A break inside the characters makes the next record start with a new flag byte. Here 1
    // switches to 2-byte characters for the three that remain of the six; without that byte the
    // first character would be misread.
    cont.u8(1).utf16(u"\x0414\x0416\x042F");
    cont.u16(4).u8(0).u8('c').u8('a').u8('f').u8(0xE9);  // Latin-1 e-acute in one byte
    // A rich string and a plain one, both with a tab and a line feed.
    cont.u16(5).u8(0x08).u16(1).ascii("x\ty\nz").u16(0).u16(1);
    cont.u16(5).u8(0).ascii("p\tq\nr");
    // An extended string whose phonetic block runs on into the next CONTINUE.
    cont.u16(3).u8(0x04).u32(6).ascii("ext").zeros(2);
    s.record(0x003C, cont);
    s.record(0x003C, Bytes().zeros(4));
  };
  TXLSWorkbook wb;
  loadStream(wb, sheet(
                     [](BiffStream& s) {
                       for (int i = 0; i < 6; ++i) s.labelSst(i, 0, i);
                       // This label is read properly only if the table's reading stopped exactly
                       // at the end of its last CONTINUE record.
                       s.label(6, 0, u"after the SST", false);
                     },
                     globals));
  TXLSWorksheet& ws = wb.GetItems(0);
  EXPECT_EQ(ws.GetAsString(0, 0), u"Hello");
  EXPECT_EQ(ws.GetAsString(0, 1), u"abc\x0414\x0416\x042F");
  EXPECT_EQ(ws.GetAsString(0, 2), u"caf\u00e9");
  EXPECT_EQ(ws.GetAsString(0, 3), u"x\ty\nz");
  // The plain string loses its tab but keeps the line feed, while the rich string above keeps
  // both.
  EXPECT_EQ(ws.GetAsString(0, 4), u"pq\nr");
  EXPECT_EQ(ws.GetAsString(0, 5), u"ext");
  EXPECT_EQ(ws.GetAsString(0, 6), u"after the SST");
  EXPECT_EQ(wb.FManager.FSST.getItemRuns(3), (std::vector<TXLSFontRun>{{0, 1}}));
}

// An empty CONTINUE record holds no byte: the reading goes on in the record after
// it, between strings, inside a string's characters and after the last string.
TEST(BiffStrings, EmptyContinueRecordsInTheSstAreSkipped) {
  TXLSWorkbook wb;
  loadStream(wb, test::hostile::sstWithEmptyContinues(40, 7, "needle"));
  // The 40 counted strings and the needle make 41.
  EXPECT_EQ(wb.FManager.FSST.TotalCount(), 41);
  EXPECT_EQ(wb.GetItems(0).GetAsString(0, 0), u"needle");
  EXPECT_EQ(wb.GetItems(0).GetAsString(0, 1), u"s39");
  EXPECT_TRUE(finds(wb, "needle"));

  auto globals = [](BiffStream& s) {
    Bytes sst;
    // Announces five characters but holds two. The other three come after an empty CONTINUE, in a
    // record that opens with its own flag byte.
    sst.u32(2).u32(2).u16(5).u8(0).ascii("ab");
    s.record(0x00FC, sst);
    s.record(0x003C, Bytes());
    s.record(0x003C, Bytes().u8(0).ascii("cde"));
    s.record(0x003C, Bytes());
    // Only the second string's header fits here: two characters, 2-byte wide. Its characters start
    // in a later record, so the flag byte is given again there.
    s.record(0x003C, Bytes().u16(2).u8(1));
    s.record(0x003C, Bytes());
    s.record(0x003C, Bytes().u8(1).utf16(u"\x4F60\x597D"));
    s.record(0x003C, Bytes());
  };
  TXLSWorkbook split;
  loadStream(split, sheet(
                        [](BiffStream& s) {
                          s.labelSst(0, 0, 0);
                          s.labelSst(1, 0, 1);
                          s.label(2, 0, u"after", false);
                        },
                        globals));
  EXPECT_EQ(split.GetItems(0).GetAsString(0, 0), u"abcde");
  EXPECT_EQ(split.GetItems(0).GetAsString(0, 1), u"\x4F60\x597D");
  EXPECT_EQ(split.GetItems(0).GetAsString(0, 2), u"after");

  // A table that claims more strings and ends the stream with an empty CONTINUE
  // record: the strings run out there, and nothing past the stream is read.
  EXPECT_EQ(reason(loadError(test::hostile::sstWithEmptyContinues(20, 100, "needle", true))),
            "CONTINUE record is missing in SST");
}

TEST(BiffStrings, SstFailures) {
  struct Case {
    const char* what;
    Bytes sst;
    const char* expected;
  };
  // The first table claims two strings and holds one, the second claims nine characters and holds
  // three, and the third sets a flag bit the reader does not know, which the message shows as two
  // hex digits.
  const Case cases[] = {
      {"more strings than records", Bytes().u32(2).u32(2).u16(1).u8(0).ascii("a"),
       "CONTINUE record is missing in SST"},
      {"characters cut at the record end", Bytes().u32(1).u32(1).u16(9).u8(0).ascii("abc"),
       "CONTINUE record is missing in SST"},
      {"unknown flags", Bytes().u32(1).u32(1).u16(1).u8(0x02).ascii("a"),
       "STT: Unhandled string type in Read (02)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error = loadError(sheet([](BiffStream&) {},
                                        [&](BiffStream& s) {
                                          s.record(0x00FC, c.sst);
                                          // A record other than CONTINUE follows the table, so a
                                          // reader that still needs data has to stop here instead
                                          // of taking these bytes as string content.
                                          s.record(0x0042, Bytes().u16(1200));
                                        }));
    EXPECT_EQ(error.rfind("Error on reading record # 2, 00FC", 0), 0u) << error;
    EXPECT_EQ(reason(error), c.expected);
  }
  // A table whose record (or CONTINUE record) runs past the end of the stream.
  EXPECT_EQ(reason(loadError(test::hostile::sstPastTheEnd(20, 8224, "needle"))),
            "The shared string table runs past the end of the workbook stream");
  {
    BiffStream s;
    s.bof(0x0005).boundSheet("Sheet1");
    s.record(0x00FC, Bytes().u32(2).u32(2).u16(1).u8(0).ascii("a"));
    std::vector<std::uint8_t> stream = s.bytes();
    Bytes cont;
    // Written by hand so that the length can be false: the header claims 200 bytes and only 9
    // follow. Those 9 form a whole string, enough for the missing second one, so the error must
    // come from the record's length and not from a lack of strings.
    cont.u16(0x003C).u16(200).u16(6).u8(0).ascii("needle");
    stream.insert(stream.end(), cont.data.begin(), cont.data.end());
    EXPECT_EQ(reason(loadError(stream)),
              "The shared string table runs past the end of the workbook stream");
  }
  // A LABELSST index outside the table is the model's range error, with the prefix.
  std::string error = loadError(
      sheet([](BiffStream& s) { s.labelSst(0, 0, 7); }, [](BiffStream& s) { s.sst({"only"}); }));
  EXPECT_EQ(reason(error), "Index out of range");
}

TEST(BiffCells, EachCellRecord) {
  struct Case {
    const char* what;
    std::uint16_t id;
    Bytes body;
    int col, row;
    TXLSCellType type;
    int style;
    std::u16string text;  // for strings, booleans and errors
    double number;        // for numbers
  };
  // Bodies start with row, column and format index, and the expected style is that index plus one
  // (15 gives 16); the BIFF2 records carry three attribute bytes instead and expect style 0. In an
  // RK value bit 0 means divide by 100 and bit 1 means integer: (12345 << 2) | 3 gives 123.45, and
  // 0x40590000 | 1 is the double 100 divided to 1.
  const Case cases[] = {
      {"LABEL compressed", 0x0204, Bytes().u16(0).u16(0).u16(15).u16(5).u8(0).ascii("plain"), 0, 0,
       xctString, 16, u"plain", 0},
      {"LABEL wide", 0x0204, Bytes().u16(1).u16(0).u16(2).u16(2).u8(1).utf16(u"\x4E2D\x6587"), 0, 1,
       xctString, 3, u"\x4E2D\x6587", 0},
      {"RSTRING like LABEL", 0x00D6, Bytes().u16(2).u16(0).u16(0).u16(4).u8(0).ascii("rich").u8(0),
       0, 2, xctString, 1, u"rich", 0},
      {"NUMBER", 0x0203, Bytes().u16(3).u16(1).u16(4).f64(3.25), 1, 3, xctFloat, 5, u"", 3.25},
      {"RK double 1.0", 0x027E, Bytes().u16(4).u16(0).u16(0).u32(0x3FF00000), 0, 4, xctFloat, 1,
       u"", 1.0},
      {"RK integer 12345 / 100", 0x027E, Bytes().u16(5).u16(0).u16(0).u32((12345u << 2) | 3), 0, 5,
       xctFloat, 1, u"", 123.45},
      {"RK negative integer", 0x007E,
       Bytes().u16(6).u16(0).u16(0).u32(static_cast<std::uint32_t>(-7 * 4) | 2), 0, 6, xctFloat, 1,
       u"", -7},
      {"RK double / 100", 0x027E, Bytes().u16(7).u16(0).u16(0).u32(0x40590000 | 1), 0, 7, xctFloat,
       1, u"", 1.0},
      {"BOOLERR true", 0x0205, Bytes().u16(8).u16(0).u16(0).u8(1).u8(0), 0, 8, xctBoolean, 1,
       u"TRUE", 0},
      {"BOOLERR #DIV/0!", 0x0205, Bytes().u16(9).u16(0).u16(0).u8(0x07).u8(1), 0, 9, xctError, 1,
       u"#DIV/0!", 0},
      {"BOOLERR unknown code", 0x0205, Bytes().u16(10).u16(0).u16(0).u8(0x2B).u8(1), 0, 10,
       xctError, 1, u"_ERROR_ERROR_", 0},
      {"BLANK", 0x0201, Bytes().u16(11).u16(3).u16(20), 3, 11, xctBlank, 21, u"", 0},
      {"BIFF2 INTEGER", 0x0002, Bytes().u16(12).u16(0).zeros(3).u16(42), 0, 12, xctFloat, 0, u"",
       42},
      {"BIFF2 NUMBER", 0x0003, Bytes().u16(13).u16(0).zeros(3).f64(-0.5), 0, 13, xctFloat, 0, u"",
       -0.5},
      {"BIFF2 LABEL in the ANSI code page", 0x0004,
       Bytes().u16(14).u16(0).zeros(3).u8(4).u8(0xD6).u8(0xD0).u8(0xCE).u8(0xC4), 0, 14, xctString,
       0, u"\x4E2D\x6587", 0},
  };
  // All cases share one stream, so each needs a row of its own. A record that is read to a wrong
  // length would also upset the cases after it.
  std::vector<std::uint8_t> stream = sheet([&](BiffStream& s) {
    for (const Case& c : cases) s.record(c.id, c.body);
  });
  TXLSWorkbook wb;
  loadStream(wb, stream);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TXLSCellItem cell = cellAt(wb, c.col, c.row);
    EXPECT_EQ(TXLSCellStore::CellType(cell), c.type);
    EXPECT_EQ(TXLSCellStore::getStyle(cell), c.style);
    if (c.type == xctFloat) {
      EXPECT_DOUBLE_EQ(TXLSCellStore::GetFloat(cell), c.number);
    } else {
      EXPECT_EQ(wb.GetItems(0).GetAsString(c.col, c.row), c.text);
    }
  }
}

TEST(BiffCells, MulRkAndMulBlankFillConsecutiveColumnsWithTheirOwnStyles) {
  TXLSWorkbook wb;
  loadStream(wb, sheet([](BiffStream& s) {
               // Row 0, first column 2, three pairs of format index and RK value, then last column
               // 4. The values are the integer 1, 250 / 100 = 2.5 and the double 2.0; formats 1 to
               // 3 become styles 2 to 4.
               s.record(0x00BD, Bytes()
                                    .u16(0)
                                    .u16(2)
                                    .u16(1)
                                    .u32((1u << 2) | 2)
                                    .u16(2)
                                    .u32((250u << 2) | 3)
                                    .u16(3)
                                    .u32(0x40000000)
                                    .u16(4));
               // Row 1, first column 5, formats 7 and 8, last column 6. Taking the closing column
               // number for a third format would make a cell in column 7, which the last check
               // rules out.
               s.record(0x00BE, Bytes().u16(1).u16(5).u16(7).u16(8).u16(6));
             }));
  const double values[] = {1, 2.5, 2};
  for (int i = 0; i < 3; ++i) {
    TXLSCellItem cell = cellAt(wb, 2 + i, 0);
    EXPECT_DOUBLE_EQ(TXLSCellStore::GetFloat(cell), values[i]);
    EXPECT_EQ(TXLSCellStore::getStyle(cell), 2 + i);
  }
  TXLSCellItem none;
  EXPECT_FALSE(wb.GetItems(0).FCells.FindCell(5, 0, none));
  EXPECT_EQ(TXLSCellStore::getStyle(cellAt(wb, 5, 1)), 8);
  EXPECT_EQ(TXLSCellStore::getStyle(cellAt(wb, 6, 1)), 9);
  EXPECT_FALSE(wb.GetItems(0).FCells.FindCell(7, 1, none));
}

TEST(BiffCells, Biff5LabelsAreInTheAnsiCodePage) {
  TXLSWorkbook wb;
  std::vector<std::uint8_t> stream = sheet(
      [](BiffStream& s) {
        // cch, then the bytes at once, or after a 0 or 1 marker byte.
        s.record(0x0204, Bytes().u16(0).u16(0).u16(15).u16(4).u8(0xD6).u8(0xD0).u8(0xCE).u8(0xC4));
        s.record(0x0204, Bytes().u16(1).u16(0).u16(15).u16(2).u8(0).ascii("ok"));
        // After the marker 1 the count is in characters, so 2 stands for four bytes.
        s.record(0x0204, Bytes().u16(2).u16(0).u16(15).u16(2).u8(1).utf16(u"\x0416\x042F"));
      },
      nullptr, false);
  loadStream(wb, stream, xvExcel50);
  EXPECT_EQ(wb.GetItems(0).GetAsString(0, 0), u"\x4E2D\x6587");
  EXPECT_EQ(wb.GetItems(0).GetAsString(0, 1), u"ok");
  EXPECT_EQ(wb.GetItems(0).GetAsString(0, 2), u"\x0416\x042F");
}

TEST(BiffCells, RowRecordWithoutCellsWidensTheDimension) {
  TXLSWorkbook wb;
  loadStream(wb, sheet([](BiffStream& s) {
               s.number(0, 0, 1);
               s.record(
                   0x0208,
                   Bytes().u16(2000).u16(0).u16(0).u16(400).u16(0).u16(0).u8(0x20).u8(1).u16(0));
             }));
  TXLSWorksheet& ws = wb.GetItems(0);
  // The only cell is in row 0, so a last row of 2000 can come from the ROW record alone.
  ws.CalcDimensions();
  EXPECT_EQ(ws.LastRow(), 2000);
  TXLSRowHeader header;
  ASSERT_TRUE(ws.FCells.getRowHeader(2000, header));
  EXPECT_EQ(header.Height, 400);
  EXPECT_EQ(header.Options & 1, 1) << "hidden";
  EXPECT_TRUE(finds(wb, "1"));
  // The row height of 400 is not cell content, so a search must not find it.
  EXPECT_FALSE(finds(wb, "400"));
}

// ptgExp: a formula that refers to the shared or array formula anchored at (col, row).
std::vector<std::uint8_t> ptgExp(int row, int col) {
  // Both numbers are stored low byte first, row before column: ptgExp(5, 27) gives 01 05 00 1B 00.
  return {0x01, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(row >> 8),
          static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(col >> 8)};
}
// These three bytes are why the ARRAY and SHRFMLA bodies below give a token length of 3.
const std::vector<std::uint8_t> kSomeTokens = {0x1E, 0x01, 0x00};  // ptgInt 1

Bytes stringRecord(const std::string& text) {
  return Bytes().u16(static_cast<std::uint16_t>(text.size())).u8(0).ascii(text);
}

TEST(BiffFormulas, CachedResults) {
  TXLSWorkbook wb;
  loadStream(wb, sheet([](BiffStream& s) {
               // The first argument of specialValue picks the kind of result: 0 is text held in a
               // following STRING record, 1 a boolean, 2 an error code and 3 an empty text. The
               // second is the boolean or the code.
               s.record(0x0006, formulaBody(0, 0, specialValue(1, 1), kSomeTokens));
               s.record(0x0006, formulaBody(1, 0, specialValue(3), kSomeTokens));
               s.record(0x0006, formulaBody(2, 0, specialValue(0), kSomeTokens));
               // The line feed and the 0x01 are both dropped from a formula's text, so "ab" is
               // expected, although shared strings keep their line feeds.
               s.record(0x0207, stringRecord("a\nb\x01"));
               // A text result without its STRING record makes no cell; the next record counts.
               s.record(0x0006, formulaBody(3, 0, specialValue(0), kSomeTokens));
               s.label(4, 0, u"next", false);
               s.record(0x0006, formulaBody(5, 0, doubleValue(2.5), kSomeTokens));
               s.record(0x0006, formulaBody(6, 0, doubleValue(9), {}));  // no tokens: no cell
               s.record(0x0006, formulaBody(7, 0, specialValue(2, 0x24), kSomeTokens));
               // Array formula over B1:B2 whose cached result is FALSE, and its other cell.
               s.record(0x0006, formulaBody(0, 1, specialValue(1, 0), ptgExp(0, 1)));
               // The area is rows 0 to 1 of column 1. The record comes straight after the formula
               // at its anchor, and the second cell only points back to that anchor with ptgExp(0,
               // 1).
               s.record(0x0221,
                        Bytes().u16(0).u16(1).u8(1).u8(1).u16(0).u32(0).u16(3).raw(kSomeTokens));
               s.record(0x0006, formulaBody(1, 1, specialValue(1, 1), ptgExp(0, 1)));
               // Shared formula over C1:C3: the first cell brings the SHRFMLA record.
               s.record(0x0006, formulaBody(0, 2, doubleValue(10), ptgExp(0, 2), 0x0008));
               s.record(0x04BC, Bytes().u16(0).u16(2).u8(2).u8(2).u16(0).u16(3).raw(kSomeTokens));
               // Option 0x0008 marks a cell of a shared formula. This one has no SHRFMLA after it,
               // so its STRING record follows at once and supplies the text.
               s.record(0x0006, formulaBody(1, 2, specialValue(0), ptgExp(0, 2), 0x0008));
               s.record(0x0207, stringRecord("shared text"));
             }));
  TXLSWorksheet& ws = wb.GetItems(0);
  TXLSCellItem cell;
  EXPECT_EQ(ws.GetAsString(0, 0), u"TRUE");
  // The empty text result still makes a cell, unlike the text result without a STRING record in
  // row 3.
  ASSERT_TRUE(ws.FCells.FindCell(0, 1, cell));
  EXPECT_EQ(TXLSCellStore::CellType(cell), xctStringFormula);
  EXPECT_EQ(ws.GetAsString(0, 1), u"");
  EXPECT_EQ(ws.GetAsString(0, 2), u"ab");
  EXPECT_FALSE(ws.FCells.FindCell(0, 3, cell));
  EXPECT_EQ(ws.GetAsString(0, 4), u"next");
  EXPECT_DOUBLE_EQ(TXLSCellStore::GetFormulaValFloat(cellAt(wb, 0, 5)), 2.5);
  EXPECT_FALSE(ws.FCells.FindCell(0, 6, cell));
  EXPECT_EQ(ws.GetAsString(0, 7), u"#NUM!");
  EXPECT_EQ(ws.GetAsString(1, 0), u"FALSE");
  EXPECT_EQ(TXLSCellStore::getFormulaType(cellAt(wb, 1, 0)), xcftArray);
  EXPECT_EQ(ws.GetAsString(1, 1), u"TRUE");
  // The cell has no ARRAY record of its own; it counts as a child because its tokens point to the
  // anchor of the area.
  EXPECT_EQ(TXLSCellStore::getFormulaType(cellAt(wb, 1, 1)), xcftArrayChild97);
  EXPECT_DOUBLE_EQ(TXLSCellStore::GetFormulaValFloat(cellAt(wb, 2, 0)), 10);
  EXPECT_EQ(ws.GetAsString(2, 1), u"shared text");
}

TEST(BiffFormulas, Biff5TextResultIsWidenedByteByByte) {
  TXLSWorkbook wb;
  std::vector<std::uint8_t> stream = sheet(
      [](BiffStream& s) {
        s.record(0x0006, formulaBody(0, 0, specialValue(0), kSomeTokens));
        // A BIFF5 STRING has no flag byte after the count. Each byte becomes the character with
        // the same number, so 0xE9 gives U+00E9; the ANSI code page used for labels plays no part.
        s.record(0x0207, Bytes().u16(3).u8(0xE9).ascii("ab"));
      },
      nullptr, false);
  loadStream(wb, stream, xvExcel50);
  EXPECT_EQ(wb.GetItems(0).GetAsString(0, 0), u"\u00e9ab");
}

TEST(BiffFormulas, Failures) {
  struct Case {
    const char* what;
    std::function<void(BiffStream&)> fill;
    const char* expected;
  };
  const Case cases[] = {
      {"cached error code unknown",
       [](BiffStream& s) {
         // The same code 0x2B in a BOOLERR cell loads as a placeholder text; as a formula's cached
         // result it stops the load.
         s.record(0x0006, formulaBody(0, 0, specialValue(2, 0x2B), kSomeTokens));
       },
       "Invalid error value"},
      {"shared formula without its SHRFMLA",
       [](BiffStream& s) {
         // The message gives column and row from 0, then the usual cell name: column 3 and row 4
         // are D5.
         s.record(0x0006, formulaBody(4, 3, doubleValue(1), ptgExp(0, 0), 0x0008));
       },
       "Fixup error in shared formula at C=3,R=4 (D5)"},
      {"shared formula anchored outside the kept range",
       [](BiffStream& s) {
         s.record(0x0006, formulaBody(0, 27, doubleValue(1), ptgExp(0, 27), 0x0008));
         s.record(0x04BC, Bytes().u16(0).u16(0).u8(27).u8(27).u16(0).u16(3).raw(kSomeTokens));
         // The SHRFMLA above covers row 0 only, so an anchor at row 5 of the same column matches
         // nothing. Column 27 checks two-letter names: it is AB, and row 9 is shown as 10.
         s.record(0x0006, formulaBody(9, 27, doubleValue(1), ptgExp(5, 27), 0x0008));
       },
       "Fixup error in shared formula at C=27,R=9 (AB10)"},
      {"text result followed by SHRFMLA",
       [](BiffStream& s) {
         s.record(0x0006, formulaBody(0, 0, specialValue(0), kSomeTokens));
         // A label after a text result merely leaves the cell out, as CachedResults shows, but a
         // SHRFMLA in place of the STRING record is an error.
         s.record(0x04BC, Bytes().u16(0).u16(0).u8(0).u8(0).u16(0).u16(3).raw(kSomeTokens));
       },
       "Unxepected SHRFMLA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error = loadError(sheet(c.fill));
    // Only the start of the prefix is compared, because the failing record's number differs
    // between the cases.
    EXPECT_EQ(error.rfind("Error on reading record # ", 0), 0u) << error;
    EXPECT_EQ(reason(error), c.expected);
  }
}

}  // namespace
}  // namespace lorvane
