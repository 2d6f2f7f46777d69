// Excel 2.x-4.0 record streams: the records written here follow the published
// descriptions of BIFF2, BIFF3 and BIFF4 (record ids, the 3-byte cell attributes of
// BIFF2 against the format index of BIFF3/4, byte strings with 8- or 16-bit lengths,
// the FORMULA result and its STRING record, the bundled sheets of a workbook).
#include "spreadsheet/biff/biff_early.h"

#include <gtest/gtest.h>

#include "spreadsheet/biff/biff_messages.h"
#include "spreadsheet/xls_document.h"
#include "tests/biff/biff_test_support.h"
#include "tests/test_support.h"

namespace lorvane {
namespace {

using testing::BiffStream;
using testing::Bytes;
using testing::finds;
using testing::loadInto;

// The record bodies of the three versions.
struct Early {
  BiffStream s;

  Early& bof(std::uint16_t id, std::uint16_t type) {
    Bytes b;
    b.u16(id == 0x0009 ? 0x0002 : id == 0x0209 ? 0x0300 : 0x0400).u16(type);
    if (id != 0x0009) b.u16(0);
    s.record(id, b);
    return *this;
  }
  Early& eof() {
    s.eof();
    return *this;
  }
  Early& codePage(std::uint16_t cp) {
    s.record(0x0042, Bytes().u16(cp));
    return *this;
  }
  // BIFF2 cells: row, column, 3 bytes of cell attributes.
  static Bytes cell2(int row, int col) { return Bytes().u16(row).u16(col).u8(0).u8(0).u8(0); }
  static Bytes cell3(int row, int col) { return Bytes().u16(row).u16(col).u16(15); }

  Early& label2(int row, int col, const std::string& bytes) {
    s.record(0x0004, cell2(row, col).u8(static_cast<std::uint8_t>(bytes.size())).ascii(bytes));
    return *this;
  }
  Early& label3(int row, int col, const std::string& bytes, std::uint16_t id = 0x0204) {
    Bytes b = cell3(row, col).u16(static_cast<std::uint16_t>(bytes.size())).ascii(bytes);
    // RSTRING belongs to later versions; some writers put it in these too.
    if (id == 0x00D6) b.u8(1).u8(0).u8(1);  // one formatting run
    s.record(id, b);
    return *this;
  }
  // The header of a bundled sheet: the size of its substream, then its name.
  Early& bundle(const std::string& name) {
    s.record(0x008F, Bytes().u32(0).u8(static_cast<std::uint8_t>(name.size())).ascii(name));
    return *this;
  }
  std::vector<std::uint8_t> bytes() const { return s.bytes(); }
};

Bytes textResult() {
  return Bytes().u8(0).zeros(5).u16(0xFFFF);
}

TExcelVersion load(TXLSWorkbook& wb, const std::vector<std::uint8_t>& stream) {
  TExcelVersion v = xvNone;
  loadInto(wb, [&] { v = loadEarlyBiffStream(stream, wb); });
  return v;
}

std::string loadError(const std::vector<std::uint8_t>& stream) {
  TXLSWorkbook wb;
  try {
    load(wb, stream);
  } catch (const EXLSReadError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(EarlyBiff, Biff2WorksheetCellsInTheCodePageOfTheFile) {
  Early e;
  e.bof(0x0009, 0x0010).codePage(0x8001);  // the Windows Western code page
  e.label2(0, 0, "caf\xE9 cr\xE8me");
  e.s.record(0x0002, Early::cell2(1, 0).u16(4321));       // INTEGER
  e.s.record(0x0003, Early::cell2(2, 0).f64(2.75));       // NUMBER
  e.s.record(0x0005, Early::cell2(3, 0).u8(1).u8(0));     // BOOLERR: TRUE
  e.s.record(0x0005, Early::cell2(3, 1).u8(0x2A).u8(1));  // BOOLERR: #N/A
  e.s.record(0x0006, Early::cell2(4, 0).raw(textResult().data).u8(0).u8(1).u8(0x17));
  e.s.record(0x0007, Bytes().u8(12).ascii("from\tformula"));     // its STRING
  e.s.record(0x0006, Early::cell2(5, 0).f64(99.5).u8(0).u8(0));  // numeric result
  e.s.record(0x0007, Bytes().u8(5).ascii("stray"));              // no formula waits
  e.eof();
  e.label2(9, 0, "after the end");
  TXLSWorkbook wb;
  EXPECT_EQ(load(wb, e.bytes()), xvExcel21);
  ASSERT_EQ(wb.Count(), 1);
  TXLSWorksheet& sheet = wb.GetItems(0);
  EXPECT_EQ(sheet.FDataSheet.FName, u"Sheet1");
  EXPECT_EQ(sheet.GetAsString(0, 0), u"caf\u00E9 cr\u00E8me");
  EXPECT_EQ(sheet.GetAsString(0, 1), u"4321");
  EXPECT_EQ(sheet.GetAsString(0, 2), u"2.75");
  EXPECT_EQ(sheet.GetAsString(0, 4), u"fromformula");
  EXPECT_EQ(sheet.GetAsString(0, 5), u"99.5");
  EXPECT_TRUE(finds(wb, u"crème"));
  EXPECT_TRUE(finds(wb, "#N/A"));
  EXPECT_FALSE(finds(wb, "stray"));
  EXPECT_FALSE(finds(wb, "after the end"));
}

TEST(EarlyBiff, Biff3AndBiff4Cells) {
  struct Case {
    std::uint16_t bof, formula;
    TExcelVersion version;
  } cases[] = {{0x0209, 0x0206, xvExcel30}, {0x0409, 0x0406, xvExcel40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bof);
    Early e;
    e.bof(c.bof, 0x0010).codePage(1251);
    e.label3(0, 0, "\xCF\xF0\xE8\xE2\xE5\xF2");  // Привет in code page 1251
    e.label3(0, 1, "rich text cell", 0x00D6);
    e.s.record(0x0203, Early::cell3(1, 0).f64(-12.5));
    e.s.record(0x027E, Early::cell3(1, 1).u32((1234u << 2) | 2));  // RK integer 1234
    e.s.record(c.formula, Early::cell3(2, 0).raw(textResult().data).u16(0).u16(0));
    e.s.record(0x0221, Bytes().zeros(12));  // an array record between formula and text
    e.s.record(0x0207, Bytes().u16(14).ascii("formula answer"));
    e.s.record(c.formula, Early::cell3(2, 1).u8(1).u8(0).u8(1).zeros(3).u16(0xFFFF).u16(0).u16(0));
    e.eof();
    TXLSWorkbook wb;
    EXPECT_EQ(load(wb, e.bytes()), c.version);
    ASSERT_EQ(wb.Count(), 1);
    TXLSWorksheet& sheet = wb.GetItems(0);
    EXPECT_EQ(sheet.GetAsString(0, 0), u"Привет");
    EXPECT_EQ(sheet.GetAsString(1, 0), u"rich text cell");
    EXPECT_EQ(sheet.GetAsString(0, 1), u"-12.5");
    EXPECT_EQ(sheet.GetAsString(1, 1), u"1234");
    EXPECT_EQ(sheet.GetAsString(0, 2), u"formula answer");
    EXPECT_EQ(sheet.GetAsString(1, 2), u"TRUE");
  }
}

// An Excel 4.0 workbook: its own records, then each sheet after its sheet header,
// all inside the workbook's substream. Charts and macro sheets among them are passed
// over.
TEST(EarlyBiff, Biff4WorkbookBundledSheets) {
  Early e;
  e.bof(0x0409, 0x0100).codePage(936);
  e.s.record(0x008E, Bytes().u32(0));
  e.bundle("\xca\xfd\xbe\xdd").bof(0x0409, 0x0010).label3(0, 0, "\xd6\xd0\xce\xc4 first").eof();
  e.bundle("Chart1").bof(0x0409, 0x0020).label3(0, 0, "chart text").eof();
  e.bundle("Macro1").bof(0x0409, 0x0040).bof(0x0409, 0x0010).eof().label3(0, 0, "macro").eof();
  e.bundle("Two").bof(0x0409, 0x0010).label3(3, 2, "second sheet").eof();
  e.eof();
  e.bundle("Late").bof(0x0409, 0x0010).label3(0, 0, "after the workbook's end").eof();
  TXLSWorkbook wb;
  EXPECT_EQ(load(wb, e.bytes()), xvExcel40);
  ASSERT_EQ(wb.Count(), 2);
  EXPECT_EQ(wb.GetItems(0).FDataSheet.FName, u"数据");
  EXPECT_EQ(wb.GetItems(0).GetAsString(0, 0), u"中文 first");
  EXPECT_EQ(wb.GetItems(1).FDataSheet.FName, u"Two");
  EXPECT_TRUE(finds(wb, "second sheet"));
  EXPECT_FALSE(finds(wb, "chart text"));
  EXPECT_FALSE(finds(wb, "macro"));
  EXPECT_FALSE(finds(wb, "after the workbook's end"));
}

TEST(EarlyBiff, FormsNotReadAndDamage) {
  namespace msg = biff_messages;
  Early chart;
  chart.bof(0x0209, 0x0020).label3(0, 0, "x").eof();
  EXPECT_EQ(loadError(chart.bytes()), msg::kEarlyBiffSheetType);

  Early encrypted;
  encrypted.bof(0x0009, 0x0010);
  encrypted.s.record(0x002F, Bytes().u16(0x1234).u16(0x5678));
  encrypted.label2(0, 0, "secret").eof();
  EXPECT_NE(loadError(encrypted.bytes()).find(msg::kUnknownEncryption), std::string::npos);

  // A label whose length runs past its record: the text stops at the record's end.
  Early cut;
  cut.bof(0x0209, 0x0010);
  cut.s.record(0x0204, Early::cell3(0, 0).u16(200).ascii("short"));
  cut.eof();
  TXLSWorkbook wb;
  load(wb, cut.bytes());
  EXPECT_EQ(wb.GetItems(0).GetAsString(0, 0), u"short");

  // A number record without its value is damage, reported with the record.
  Early damaged;
  damaged.bof(0x0409, 0x0010);
  damaged.s.record(0x0203, Early::cell3(0, 0).u16(1));
  damaged.eof();
  std::string error = loadError(damaged.bytes());
  EXPECT_EQ(error.rfind("Error on reading record # 1, 0203", 0), 0u) << error;

  // A stream that ends without EOF keeps what it holds; one whose last record is cut
  // by the end of the file is damaged there.
  std::vector<std::uint8_t> bytes = Early().bof(0x0009, 0x0010).label2(0, 0, "kept").bytes();
  TXLSWorkbook partial;
  EXPECT_NO_THROW(load(partial, bytes));
  EXPECT_TRUE(finds(partial, "kept"));
  bytes.insert(bytes.end(), {0x04, 0x00, 0x20, 0x00, 0x01});
  error = loadError(bytes);
  EXPECT_EQ(error.rfind("Error on reading record # 2, 0004", 0), 0u) << error;
}

// Every sheet costs a cell store: a workbook of more sheets than any real one is
// refused before they are made, not read until memory runs out.
TEST(EarlyBiff, SheetCountIsBounded) {
  auto workbook = [](int sheets) {
    Early e;
    e.bof(0x0409, 0x0100);
    for (int i = 0; i < sheets; ++i) e.bof(0x0409, 0x0010).eof();
    return e.eof().bytes();
  };
  TXLSWorkbook wb;
  load(wb, workbook(4096));
  EXPECT_EQ(wb.Count(), 4096);
  EXPECT_EQ(loadError(workbook(4097)), "The workbook lists more than 4096 sheets");
}

TEST(EarlyBiff, TellsTheFirstBytes) {
  EXPECT_TRUE(isEarlyBiffStream(Early().bof(0x0009, 0x0010).bytes()));
  EXPECT_TRUE(isEarlyBiffStream(Early().bof(0x0409, 0x0100).bytes()));
  EXPECT_FALSE(isEarlyBiffStream(Early().bof(0x0209, 0x0100).bytes()));  // no BIFF3 workbooks
  EXPECT_FALSE(isEarlyBiffStream(Early().bof(0x0009, 0x0005).bytes()));
  EXPECT_FALSE(isEarlyBiffStream(BiffStream().bof(0x0010).bytes()));  // BIFF8 BOF
  EXPECT_FALSE(isEarlyBiffStream(std::vector<std::uint8_t>{0x09, 0x00, 0x04}));
}

// Through the loading door: a bare stream on disk, and a workbook stream of a
// compound file that holds an Excel 4.0 workbook.
TEST(EarlyBiff, LoadedByTheDoor) {
  testing::TempDir dir;
  std::vector<std::uint8_t> stream =
      Early().bof(0x0009, 0x0010).label2(2, 3, "on disk").eof().bytes();
  std::string path = dir.write("old.xls", std::string(stream.begin(), stream.end()));
  TXLSDocument doc;
  doc.LoadFromFile(path);
  EXPECT_EQ(doc.FManager.version(), xvExcel21);
  EXPECT_TRUE(finds(doc, "on disk"));

  Early book;
  book.bof(0x0409, 0x0100).bundle("S").bof(0x0409, 0x0010).label3(0, 0, "bundled").eof().eof();
  TXLSWorkbook wb;
  TExcelVersion v = xvNone;
  loadInto(wb, [&] { v = loadBiffStream(book.bytes(), xvExcel50, wb); });
  EXPECT_EQ(v, xvExcel40);
  EXPECT_TRUE(finds(wb, "bundled"));
}

}  // namespace
}  // namespace lorvane
