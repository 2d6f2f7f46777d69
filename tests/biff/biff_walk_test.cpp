// The record walk: choosing the workbook stream, steering by BOF, BOUNDSHEET and
// EOF, skipping custom views and drawings, and how failures are reported.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/compound_file.h"
#include "tests/biff/biff_test_support.h"
#include "tests/platform/compound_file_builder.h"

namespace lorvane {
namespace {

using testing::BiffStream;
using testing::Bytes;
using testing::CompoundFileBuilder;
using testing::finds;
using testing::loadInto;
using testing::loadStream;

// Globals listing one worksheet, then that worksheet holding one label.
std::vector<std::uint8_t> oneSheet(const std::u16string& text, bool biff8 = true) {
  BiffStream s;
  s.bof(0x0005, biff8);
  // The two BOUNDSHEET forms differ by one byte: the BIFF8 form has a flag byte between the name's
  // length and its characters.
  biff8 ? s.boundSheet("Sheet1") : s.boundSheet5("Sheet1");
  s.eof().bof(0x0010, biff8).label(0, 0, text, false).eof();
  return s.bytes();
}

// Returns the text of the EXLSReadError, or an empty string when the stream loads. An exception of
// another type passes through and fails the calling test.
std::string loadError(const std::vector<std::uint8_t>& stream, TExcelVersion v = xvExcel97) {
  TXLSWorkbook wb;
  try {
    loadStream(wb, stream, v);
  } catch (const EXLSReadError& e) {
    return e.what();
  }
  return "";
}

TEST(BiffWalk, PicksTheWorkbookStreamByPreference) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::u16string, std::vector<std::uint8_t>>> streams;
    const char* found;      // text found after loading, or nullptr
    TExcelVersion version;  // version read
    const char* error;      // EXLSReadError text, or nullptr
  };
  std::vector<std::uint8_t> biff8 = oneSheet(u"from Workbook");
  std::vector<std::uint8_t> biff5 = oneSheet(u"from Book", false);
  // In the first case Book is added ahead of Workbook, so picking the first stream in the file
  // would give the wrong text and version. The last two cases hold valid workbook bytes under
  // other names, which shows that the names decide the failure.
  const Case cases[] = {
      {"Workbook before Book",
       {{u"Book", biff5}, {u"Workbook", biff8}},
       "from Workbook",
       xvExcel97,
       nullptr},
      {"Book alone is BIFF5", {{u"Book", biff5}}, "from Book", xvExcel50, nullptr},
      {"names compare without case", {{u"WORKBOOK", biff8}}, "from Workbook", xvExcel97, nullptr},
      {"a Word document",
       {{u"WordDocument", biff8}},
       nullptr,
       xvNone,
       "The file is not an Excel workbook"},
      {"an encrypted package",
       {{u"EncryptionInfo", biff8}, {u"EncryptedPackage", biff8}},
       nullptr,
       xvNone,
       "The file is an encrypted Excel 2007 or later workbook"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompoundFileBuilder builder;
    for (const auto& [name, data] : c.streams) builder.addStream(name, data);
    CompoundFile file = CompoundFile::openBytes(builder.build().bytes);
    TXLSWorkbook wb;
    try {
      // Set from inside the lambda because loadInto returns nothing; the version is the result of
      // loadBiffWorkbook.
      TExcelVersion v = xvNone;
      loadInto(wb, [&] { v = loadBiffWorkbook(file, wb); });
      // Must come before the search below: a case that expects an error has a null found, and
      // std::string cannot be built from a null pointer.
      ASSERT_EQ(c.error, nullptr) << "loaded";
      EXPECT_EQ(v, c.version);
      EXPECT_TRUE(finds(wb, std::string(c.found)));
    } catch (const EXLSReadError& e) {
      // Guards the next line in the same way, as rfind needs a non-null error text. That line
      // compares only the beginning, so the message may go on after it.
      ASSERT_NE(c.error, nullptr) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
    }
  }
}

// Sheets: worksheet, chart sheet, worksheet. The chart substream's records (a label
// among them) are not cells; the walk ends at the EOF of the last listed substream.
TEST(BiffWalk, ChartSheetsGetNoDataSheetAndTheWalkEndsAfterTheLastListedSheet) {
  BiffStream s;
  s.bof(0x0005).boundSheet("First").boundSheet("Chart1", 2).boundSheet("Third", 0, 1).eof();
  s.bof(0x0010).label(0, 0, u"in first", false).eof();
  s.bof(0x0020).label(0, 0, u"in chart", false).record(0x1009, Bytes().zeros(4)).eof();
  s.bof(0x0010).label(2, 3, u"in third", false).eof();
  // Bytes after the last substream are never read, even if they look like records.
  s.bof(0x0010).label(0, 0, u"after the end", false).eof();
  TXLSWorkbook wb;
  loadStream(wb, s.bytes());
  // Three substreams are listed, but the chart gets no item, so Third is at index 1 and not 2.
  ASSERT_EQ(wb.Count(), 2);
  EXPECT_EQ(wb.GetItems(0).FDataSheet.FName, u"First");
  EXPECT_EQ(wb.GetItems(1).FDataSheet.FName, u"Third");
  EXPECT_EQ(wb.GetItems(1).FDataSheet.FState, kSheetHidden);
  // GetAsString takes the column first, while label takes the row first: row 2, column 3 is read
  // back as (3, 2).
  EXPECT_EQ(wb.GetItems(1).GetAsString(3, 2), u"in third");
  EXPECT_TRUE(finds(wb, "in first"));
  EXPECT_FALSE(finds(wb, "in chart"));
  EXPECT_FALSE(finds(wb, "after the end"));
}

// A chart embedded in a worksheet is a BOF..EOF substream inside the worksheet's;
// the worksheet's later cells and the next sheet still arrive where they belong.
TEST(BiffWalk, EmbeddedChartSubstreamKeepsTheWalkInStep) {
  BiffStream s;
  s.bof(0x0005).boundSheet("One").boundSheet("Two").eof();
  s.bof(0x0010).label(0, 0, u"before chart", false);
  // This EOF closes only the chart. If it closed the worksheet too, "after chart" would be lost
  // and the second sheet's BOF would be met out of step.
  s.bof(0x0020).label(5, 5, u"chart text", false).eof();
  s.label(1, 0, u"after chart", false).eof();
  s.bof(0x0010).label(0, 0, u"second sheet", false).eof();
  TXLSWorkbook wb;
  loadStream(wb, s.bytes());
  ASSERT_EQ(wb.Count(), 2);
  EXPECT_EQ(wb.GetItems(0).GetAsString(0, 1), u"after chart");
  EXPECT_EQ(wb.GetItems(1).GetAsString(0, 0), u"second sheet");
  EXPECT_FALSE(finds(wb, "chart text"));
}

TEST(BiffWalk, CustomViewsAreSkippedWithEverythingInThem) {
  BiffStream s;
  s.bof(0x0005).boundSheet("Sheet1").eof().bof(0x0010);
  // Record 01AA opens the custom view and 01AB closes it. The label between them is an ordinary
  // cell record, so only its position keeps it out of the sheet.
  s.record(0x01AA, Bytes().zeros(20)).label(0, 0, u"inside view", false);
  s.record(0x01AB, Bytes().zeros(2)).label(0, 1, u"outside view", false).eof();
  TXLSWorkbook wb;
  loadStream(wb, s.bytes());
  EXPECT_FALSE(finds(wb, "inside view"));
  EXPECT_TRUE(finds(wb, "outside view"));
}

// A record longer than the 8224-byte buffer is read whole; the next record follows it.
TEST(BiffWalk, RecordLongerThanTheBufferIsReadInFull) {
  // 5003 wide characters take 10006 bytes, and with the 9 bytes of fields before them the label
  // body is 10015 bytes long. The "end" at the tail shows up a text that was cut or filled wrongly
  // near its end.
  std::u16string longText(5000, u'\x4E2D');
  longText += u"end";
  BiffStream s;
  s.bof(0x0005).boundSheet("Sheet1").eof().bof(0x0010);
  s.label(0, 0, longText, true).label(1, 0, u"next record", false);
  // A high record id longer than the (grown) buffer grows it again and is passed over.
  s.record(0x9000, Bytes().zeros(11000)).label(2, 0, u"still in step", false).eof();
  TXLSWorkbook wb;
  loadStream(wb, s.bytes());
  EXPECT_EQ(wb.GetItems(0).GetAsString(0, 0), longText);
  EXPECT_TRUE(finds(wb, "next record"));
  EXPECT_TRUE(finds(wb, "still in step"));
}

TEST(BiffWalk, DrawingRecordsAndCellsOutsideWorksheetsAreIgnored) {
  BiffStream s;
  // This label has a valid cell layout but comes before any worksheet substream, so there is no
  // sheet to put it in.
  s.bof(0x0005).label(0, 0, u"in globals", false).boundSheet("Sheet1");
  s.record(0x00EB, Bytes().zeros(100)).record(0x003C, Bytes().zeros(50)).eof();
  // The body begins with the bytes of a worksheet BOF's id and type. A walk that looked for
  // records inside a drawing body, rather than stepping over its full length, could take them for
  // a new substream.
  s.bof(0x0010).record(0x00EC, Bytes().u16(0x0809).u16(0x0010).zeros(40));
  s.label(0, 0, u"cell", false).eof();
  TXLSWorkbook wb;
  loadStream(wb, s.bytes());
  EXPECT_FALSE(finds(wb, "in globals"));
  EXPECT_TRUE(finds(wb, "cell"));
}

// Record numbers count from 0. The offset is where reading stood at the failure, normally just
// past the failing record: in the macro case 20 + 18 + 4 + 20 = 62 bytes, which is 3E.
TEST(BiffWalk, FailuresCarryTheRecordPrefix) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> stream;
    const char* prefix;  // record number, id and offset
    const char* message;
  };
  BiffStream macro;
  macro.bof(0x0005).boundSheet("Macro1", 1).eof().bof(0x0040).eof();
  BiffStream vba;
  vba.bof(0x0005, false).boundSheet5("Module1", 6).eof().bof(0x0006, false).eof();
  BiffStream bad;
  // Rejected on its header alone: the offset is 20 bytes of BOF plus 4 of header, 24 or 18 hex,
  // with the 10 body bytes still unread.
  bad.bof(0x0005).record(0x8001, Bytes().zeros(10));
  BiffStream bigBof;
  // The body is 2 + 2 + 253 = 257 bytes, one over the limit. With its 4-byte header the record
  // ends at 261, or 105 hex.
  bigBof.record(0x0809, Bytes().u16(0x0600).u16(0x0005).zeros(253));
  BiffStream workspace;
  workspace.bof(0x0100);
  BiffStream shortCell;
  // A NUMBER body needs 14 bytes, three 16-bit fields and a double. These 8 run out inside the
  // double.
  shortCell.bof(0x0005).boundSheet("S").eof().bof(0x0010).record(0x0203, Bytes().zeros(8));
  const Case cases[] = {
      {"macro sheet", macro.bytes(), "Error on reading record # 3, 0809 Offs: 0000003E",
       "Invalid sheet type in file"},
      {"BIFF5 module", vba.bytes(), "Error on reading record # 3, 0809 Offs: 0000002E",
       "Invalid sheet type in file"},
      {"high record id", bad.bytes(), "Error on reading record # 1, 8001 Offs: 00000018",
       "Bad record in file"},
      {"globals BOF over 256 bytes", bigBof.bytes(),
       "Error on reading record # 0, 0809 Offs: 00000105", "Invalid BOF size"},
      {"workspace", workspace.bytes(), "Error on reading record # 0, 0809 Offs: 00000014",
       "BIFF4 Workbook unhandled"},
      {"cell record cut short", shortCell.bytes(),
       "Error on reading record # 4, 0203 Offs: 00000045", "Record is shorter than its fields"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Making one side a std::string compares the characters; two const char pointers would compare
    // addresses.
    std::string error =
        loadError(c.stream, c.what == std::string("BIFF5 module") ? xvExcel50 : xvExcel97);
    // A carriage return separates prefix from message. If the stream loaded, error is empty, find
    // gives npos, and npos + 1 wraps to 0, so the comparison fails cleanly instead of throwing.
    EXPECT_EQ(error.substr(0, error.find('\r') + 1), std::string(c.prefix) + "\r");
    EXPECT_EQ(error.substr(error.find('\r') + 1, std::string(c.message).size()), c.message);
  }
}

TEST(BiffWalk, MoreWorksheetSubstreamsThanListedSheetsIsAListIndexError) {
  BiffStream s;
  // The chart entry counts as a listed substream, so the walk goes on to a second one, but only
  // "Only" has a data sheet.
  s.bof(0x0005).boundSheet("Only").boundSheet("Chart", 2).eof();
  // Both substreams are of worksheet type. The second asks for the sheet at index 1 when index 0
  // is the only one, hence the (1) in the message. The error is a plain std::out_of_range, which
  // the handler names for that reason.
  s.bof(0x0010).eof().bof(0x0010).label(0, 0, u"x", false).eof();
  TXLSWorkbook wb;
  try {
    loadStream(wb, s.bytes());
    FAIL() << "loaded";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (1)");
  }
}

// A stream that starts with a BIFF4 BOF is one worksheet named Sheet1.
TEST(BiffWalk, Biff4WorksheetStream) {
  BiffStream s;
  // There are no globals and no BOUNDSHEET here, so the sheet name checked below has to come from
  // the reader.
  s.record(0x0409, Bytes().u16(0).u16(0x0010).u16(0).zeros(0));
  // Written by hand because BiffStream::label puts a flag byte after the length, which this older
  // form lacks.
  s.record(0x0204, Bytes().u16(1).u16(1).u16(15).u16(5).ascii("biff4"));
  // Here 3 bytes stand between the column and the double, where record 0203 has a 2-byte field.
  s.record(0x0003, Bytes().u16(2).u16(0).zeros(3).f64(2.5));
  s.record(0x0006, Bytes().u16(3).u16(0).u16(15).f64(7).u16(0).u32(0).u16(0));  // no cell
  s.eof();
  // Lies after the EOF of the single sheet, where the walk must already have ended.
  s.record(0x0204, Bytes().u16(9).u16(1).u16(15).u16(5).ascii("after"));
  TXLSWorkbook wb;
  TExcelVersion v = xvNone;
  // The caller passes xvExcel97, yet the version returned is xvExcel50: the stream's own BOF
  // overrides the argument.
  loadInto(wb, [&] { v = loadBiffStream(s.bytes(), xvExcel97, wb); });
  EXPECT_EQ(v, xvExcel50);
  ASSERT_EQ(wb.Count(), 1);
  EXPECT_EQ(wb.GetItems(0).FDataSheet.FName, u"Sheet1");
  EXPECT_EQ(wb.GetItems(0).GetAsString(1, 1), u"biff4");
  TXLSCellItem cell;
  // FindCell takes the column first as well, so (0, 2) is the number in row 2 and (0, 3) below is
  // the formula in row 3.
  ASSERT_TRUE(wb.GetItems(0).FCells.FindCell(0, 2, cell));
  EXPECT_EQ(TXLSCellStore::GetFloat(cell), 2.5);
  EXPECT_FALSE(wb.GetItems(0).FCells.FindCell(0, 3, cell));
  EXPECT_FALSE(finds(wb, "after"));
}

}  // namespace
}  // namespace lorvane
