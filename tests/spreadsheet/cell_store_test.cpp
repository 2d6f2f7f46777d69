/*
 * Checks how cells are packed into runs, rows and blocks and read back, comparing storage codes
 * and layout as well as values. The fixture gives a test its own string table and a store built on
 * it; cells go in through the Store methods and come back through cellAt and the static getters,
 * or as a layout through runsOf. Formula cells take a second path: their parts are staged in the
 * store's formula helper and committed by StoreFormula.
 */
#include "spreadsheet/cell_store.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "spreadsheet/read_error.h"
#include "spreadsheet/shared_strings.h"

namespace lorvane {
namespace {

struct StoreFixture : ::testing::Test {
  TXLSSharedStrings sst;
  // Members are built in declaration order, so the string table must stay above the store that
  // takes it in its initialiser.
  TXLSCellStore store{sst};

  TXLSCellItem cellAt(int col, int row) {
    TXLSCellItem cell;
    EXPECT_TRUE(store.FindCell(col, row, cell)) << "no cell at " << col << "," << row;
    return cell;
  }
  // The runs of a row as {count, empty} pairs, for checking the layout.
  std::vector<std::pair<int, bool>> runsOf(int row) {
    std::vector<std::pair<int, bool>> runs;
    RowRunReader reader;
    if (!store.rowRuns(row, reader)) return runs;
    CellRun run;
    while (reader.next(run)) runs.emplace_back(run.count, run.empty);
    return runs;
  }
};

// Only EXLSReadError is turned into text; another exception leaves the function and fails the
// test. When nothing is thrown the fixed text comes back, so a missing error shows as a mismatch
// against the expected message.
std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EXLSReadError& e) {
    return e.what();
  }
  return "(no error)";
}

// Each storage code of the number compaction, with the values at its borders.
struct CompactionCase {
  double value;
  int code;
  double readBack;
};

TEST_F(StoreFixture, NumberCompactionPicksTheCodeAndTheValueReadBack) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Where both scaled forms would fit, hundredths win: 0.5 is Div100, not Div10000. The upper
  // borders follow from int32: 21474836.25 * 100 = 2147483625 fits, 21474836.5 * 100 = 2147483650
  // does not; 214748.3125 * 10000 = 2147483125 fits, 214748.4375 * 10000 = 2147484375 does not.
  // 1.23456 would need 12345.6 ten-thousandths, so it stays a double. At the low end -2147483646
  // is the last integer taken as int32.
  const std::vector<CompactionCase> cases = {
      {0, kXLateDouble, 0},
      {5e-9, kXLateDouble, 5e-9},  // below 1E-8: kept as it is
      {-0.5, kXLateDouble, -0.5},  // every value between -1 and 0 stays a double
      {-0.1234567890123456, kXLateDouble, -0.1234567890123456},
      {0.1234567890123456, kXLateDouble, 0.123456789012},  // rounded to 12 decimals
      {1.0 / 3, kXLateDouble, 0.333333333333},
      {127, kXLateInt8, 127},
      {-128, kXLateInt8, -128},
      {128, kXLateInt16, 128},
      {-129, kXLateInt16, -129},
      {32767, kXLateInt16, 32767},
      {-32768, kXLateInt16, -32768},
      {32768, kXLateInt32, 32768},
      {-32769, kXLateInt32, -32769},
      {2147483647, kXLateInt32, 2147483647},
      {-2147483646, kXLateInt32, -2147483646},
      {-2147483647, kXLateDouble, -2147483647},
      {2147483648.0, kXLateDouble, 2147483648.0},
      {1e20, kXLateDouble, 1e20},
      {2 + 1e-13, kXLateInt8, 2},         // whole after the 12-decimal rounding
      {3.0000000000006, kXLateInt32, 3},  // fractional R, but within 1E-8 of 3 in 1/10000s
      {0.5, kXLateInt32Div100, 0.5},
      {1234.5, kXLateInt32Div100, 1234.5},
      {-1.5, kXLateInt32Div100, -1.5},
      {21474836.25, kXLateInt32Div100, 21474836.25},
      {21474836.5, kXLateDouble, 21474836.5},  // 100 * I beyond the bound, I beyond int32
      // A double this large lies more than 1E-8 (in 1/10000s) from 21474836.47.
      {21474836.47, kXLateDouble, 21474836.47},
      {1.0001, kXLateInt32Div10000, 1.0001},
      {214748.3125, kXLateInt32Div10000, 214748.3125},
      {214748.4375, kXLateDouble, 214748.4375},  // I beyond int32
      {1.23456, kXLateDouble, 1.23456},
      {2147483647.5, kXLateDouble, 2147483647.5},
      {DBL_MAX, kXLateDouble, DBL_MAX},
      {2.2250738585072014E-308, kXLateDouble, 2.2250738585072014E-308},
      {inf, kXLateDouble, inf},
      {-inf, kXLateDouble, -inf},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const CompactionCase& c = cases[i];
    store.StoreFloat(0, static_cast<int>(i), 0, c.value);
    TXLSCellItem cell = cellAt(0, static_cast<int>(i));
    EXPECT_EQ(cell.XLate & kXLateKindMask, c.code) << "value " << c.value;
    EXPECT_EQ(TXLSCellStore::CellType(cell), xctFloat);
    EXPECT_EQ(TXLSCellStore::GetFloat(cell), c.readBack) << "value " << c.value;
  }
  // NaN is unequal to itself, so EXPECT_EQ in the loop above would fail on it; it is checked apart
  // with isnan.
  store.StoreFloat(1, 0, 0, nan);
  TXLSCellItem cell = cellAt(1, 0);
  EXPECT_EQ(cell.XLate & kXLateKindMask, kXLateDouble);
  EXPECT_TRUE(std::isnan(TXLSCellStore::GetFloat(cell)));
}

TEST_F(StoreFixture, StyleIndexTravelsWithTheValue) {
  store.StoreFloat(0, 0, 7, 1.5);
  store.StoreBoolean(1, 0, 0, true);
  store.StoreBlank(2, 0, 0);
  EXPECT_EQ(cellAt(0, 0).XLate, kXLateInt32Div100 | kXLateStyleFlag);
  EXPECT_EQ(TXLSCellStore::getStyle(cellAt(0, 0)), 7);
  EXPECT_EQ(TXLSCellStore::GetFloat(cellAt(0, 0)), 1.5);
  EXPECT_EQ(cellAt(1, 0).XLate, kXLateBoolean);                  // style 0 is not stored
  EXPECT_EQ(cellAt(2, 0).XLate, kXLateBlank | kXLateStyleFlag);  // a blank always is
  EXPECT_EQ(TXLSCellStore::CellType(cellAt(2, 0)), xctBlank);
}

TEST_F(StoreFixture, ReadsSingleAndRefusesUnknownCodes) {
  std::uint8_t bytes[4];
  const float single = 2.5f;
  // 2.5 is exact in single precision, so widening it to double loses nothing and the comparison
  // can be exact.
  std::memcpy(bytes, &single, 4);
  EXPECT_EQ(TXLSCellStore::GetFloat({kXLateSingle, bytes}), 2.5);
  EXPECT_EQ(TXLSCellStore::CellType({kXLateSingle, bytes}), xctFloat);
  for (std::uint8_t bad : {std::uint8_t{0}, std::uint8_t{13}, std::uint8_t{19},
                           std::uint8_t{kXLateFloatFormula},  // formula without the size flag
                           std::uint8_t{kXLateInt8 | kXLateSizedFlag}, std::uint8_t{0x24}}) {
    EXPECT_EQ(messageOf([&] {
                TXLSCellStore::CellType({bad, bytes});
              }),
              "Invalid XLate code")
        << int(bad);
  }
}

TEST_F(StoreFixture, RunsHoldAtMost127CellsAndGapsAtMost127Columns) {
  for (int c = 0; c < 128; ++c) store.StoreFloat(c, 0, 0, 1);
  EXPECT_EQ(runsOf(0), (std::vector<std::pair<int, bool>>{{127, false}, {1, false}}));

  // Columns 0 to 299 are empty: 300 = 127 + 127 + 46, followed by the one cell. rowItemCount
  // counts the empty places too, hence 301, but FindCell reports them as absent.
  store.StoreFloat(300, 1, 0, 1);
  EXPECT_EQ(runsOf(1),
            (std::vector<std::pair<int, bool>>{{127, true}, {127, true}, {46, true}, {1, false}}));
  EXPECT_EQ(store.rowItemCount(1), 301);
  TXLSCellItem cell;
  EXPECT_TRUE(store.FindCell(300, 1, cell));
  EXPECT_FALSE(store.FindCell(299, 1, cell));
  EXPECT_FALSE(store.FindCell(301, 1, cell));
}

TEST_F(StoreFixture, AppendingInOrderGrowsTheLastRunAndKeepsTheBlockExactlySized) {
  for (int r = 0; r < 256; ++r) {
    // Values start at 1 because 0 is stored as a double: 1 to 10 are one-byte integers and fall
    // into a single run.
    for (int c = 0; c < 10; ++c) store.StoreFloat(c, r, 0, c + 1);
  }
  // Per row: 12-byte head, one run (count, code) and ten 1-byte values.
  ASSERT_EQ(store.blockCount(), 1);
  EXPECT_EQ(store.block(0).MemSize, 256 * (12 + 2 + 10));
  EXPECT_EQ(runsOf(255), (std::vector<std::pair<int, bool>>{{10, false}}));
  // A different code starts a new run.
  store.StoreFloat(10, 255, 0, 1000);
  EXPECT_EQ(runsOf(255), (std::vector<std::pair<int, bool>>{{10, false}, {1, false}}));
  // Only the block being written keeps spare room: writing another block or
  // trim() gives it back.
  store.StoreFloat(0, 256, 0, 1);
  // Row 256 is the first row of the second block, so the store above has made block 1 the one
  // being written and block 0 has been cut to its used size.
  EXPECT_EQ(store.block(0).capacity, store.block(0).MemSize);
  store.trim();
  EXPECT_EQ(store.block(1).capacity, store.block(1).MemSize);
}

// Rows 0 to 2 share a block, so what is added to rows 0 and 1 needs room in front of later rows'
// bytes. The values r * 10 + c are all different, so a read from a wrong offset would not pass.
TEST_F(StoreFixture, GrowingAnEarlierRowMovesTheRowsAfterIt) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) store.StoreFloat(c, r, 0, r * 10 + c);
  }
  store.StoreString(3, 0, 0, u"grown");
  store.StoreFloat(5, 1, 0, 99999.5);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(TXLSCellStore::GetFloat(cellAt(c, r)), r * 10 + c);
  }
  EXPECT_EQ(store.GetString(cellAt(3, 0)), u"grown");
  EXPECT_EQ(TXLSCellStore::GetFloat(cellAt(5, 1)), 99999.5);
}

TEST_F(StoreFixture, StoringOutOfOrderRebuildsTheRow) {
  for (int c = 0; c < 5; ++c) store.StoreFloat(c, 0, 0, c + 1);
  store.StoreString(2, 0, 0, u"mid");
  EXPECT_EQ(runsOf(0), (std::vector<std::pair<int, bool>>{{2, false}, {1, false}, {2, false}}));
  EXPECT_EQ(store.GetString(cellAt(2, 0)), u"mid");
  EXPECT_EQ(TXLSCellStore::GetFloat(cellAt(4, 0)), 5);
  // Back to a number of the same code: the three runs merge again.
  store.StoreFloat(2, 0, 0, 42);
  EXPECT_EQ(runsOf(0), (std::vector<std::pair<int, bool>>{{5, false}}));
  EXPECT_EQ(TXLSCellStore::GetFloat(cellAt(2, 0)), 42);

  // Filling a gap before the first cell, and regrouping past 127 cells.
  store.StoreFloat(200, 1, 0, 1);
  // Columns 1 to 199 stay empty between the two cells, and 199 = 127 + 72 gives the two gap runs.
  store.StoreFloat(0, 1, 0, 1);
  EXPECT_EQ(runsOf(1),
            (std::vector<std::pair<int, bool>>{{1, false}, {127, true}, {72, true}, {1, false}}));
  for (int c = 0; c < 200; ++c) store.StoreFloat(c, 2, 0, 1);
  store.StoreFloat(150, 2, 0, 1);
  EXPECT_EQ(runsOf(2), (std::vector<std::pair<int, bool>>{{127, false}, {73, false}}));
  EXPECT_EQ(store.rowItemCount(2), 200);
}

TEST_F(StoreFixture, TheSecondCellAtAPlaceWins) {
  store.StoreFloat(3, 4, 0, 1);
  store.StoreString(3, 4, 0, u"second");
  EXPECT_EQ(TXLSCellStore::CellType(cellAt(3, 4)), xctString);
  EXPECT_EQ(store.GetString(cellAt(3, 4)), u"second");
  store.StoreBoolean(3, 4, 0, false);
  EXPECT_EQ(TXLSCellStore::CellType(cellAt(3, 4)), xctBoolean);
  EXPECT_FALSE(TXLSCellStore::GetBoolean(cellAt(3, 4)));
}

// The helper is one object reused for the four cells: set the position and the cached value, call
// StoreFormula, then Clear before the next cell's fields are set. Columns 1 to 4 are used first,
// which leaves column 0 free for the out-of-order store that forces the rebuild.
TEST_F(StoreFixture, FormulaCellsKeepTheirCachedResultThroughARebuild) {
  TXLSFormulaHelper& h = store.formulaHelper();
  h.Col = 1;
  h.Row = 0;
  h.Style = 3;
  h.FormulaType = xcftArray;
  h.Formula = u"A1*2";
  h.AsString(u"cached text");
  store.StoreFormula();
  h.Clear();
  h.Col = 2;
  h.AsFloat(1.0 / 3);
  store.StoreFormula();
  h.Clear();
  h.Col = 3;
  h.AsBoolean(true);
  store.StoreFormula();
  h.Clear();
  h.Col = 4;
  h.AsErrorStr(u"#N/A");
  store.StoreFormula();
  store.StoreFloat(0, 0, 0, 5);  // rebuilds the row around the sized items

  EXPECT_EQ(TXLSCellStore::CellType(cellAt(1, 0)), xctStringFormula);
  EXPECT_EQ(TXLSCellStore::GetFormulaValString(cellAt(1, 0)), u"cached text");
  EXPECT_EQ(TXLSCellStore::getStyle(cellAt(1, 0)), 3);
  EXPECT_EQ(TXLSCellStore::getFormulaType(cellAt(1, 0)), xcftArray);
  // A cached formula result skips the 12-decimal rounding of StoreFloat, so the full double must
  // come back.
  EXPECT_EQ(TXLSCellStore::GetFormulaValFloat(cellAt(2, 0)), 1.0 / 3);  // not compacted
  EXPECT_TRUE(TXLSCellStore::GetFormulaValBoolean(cellAt(3, 0)));
  EXPECT_EQ(TXLSCellStore::GetFormulaValError(cellAt(4, 0)), errNA);
  EXPECT_EQ(TXLSCellStore::GetFloat(cellAt(0, 0)), 5);
}

TEST_F(StoreFixture, FormulaStagingRefusesWhatItCannotStore) {
  TXLSFormulaHelper& h = store.formulaHelper();
  // This check has to come first: no As call has been made yet, so the helper has no cell type and
  // StoreFormula throws.
  EXPECT_EQ(messageOf([&] { store.StoreFormula(); }), "Invalid formula cell type");
  EXPECT_EQ(messageOf([&] { h.AsError(errUnknown); }), "Invalid error value");
  EXPECT_EQ(messageOf([&] { h.AsErrorStr(u"#BOGUS"); }), "Invalid error value");
  EXPECT_EQ(messageOf([&] { h.AsErrorStr(u"_ERROR_ERROR_"); }), "Invalid error value");
  EXPECT_EQ(messageOf([&] { h.AsErrorStr(u"#n/a"); }), "Invalid error value");  // exact only
  h.AsErrorStr(u"#DIV/0!");
  EXPECT_EQ(h.CellType, xctErrorFormula);
  EXPECT_EQ(h.AsError(), errDiv0);
}

TEST_F(StoreFixture, AnOverlongCachedTextIsCutToWhatTheSizedItemHolds) {
  TXLSFormulaHelper& h = store.formulaHelper();
  // Col and Row are left alone, so the cell lands at their initial 0, 0. The limit leaves 65535 -
  // 1 - 2 - 3 = 65529 bytes for the text, and half of that, rounded down, is 32764 units.
  h.AsString(std::u16string(40000, u'x'));
  store.StoreFormula();
  const std::u16string text = TXLSCellStore::GetFormulaValString(cellAt(0, 0));
  // 65535 bytes: flags 1, length 2, formula head 3, the rest two bytes a unit.
  EXPECT_EQ(text.size(), 32764u);
  EXPECT_EQ(text.find_first_not_of(u'x'), std::u16string::npos);
}

TEST_F(StoreFixture, DimensionRules) {
  // In the three states tried here CalcDimensions returns true just for the one where rows exist
  // but none holds a cell; an empty store gives false and keeps -1.
  EXPECT_FALSE(store.CalcDimensions());
  EXPECT_EQ(store.Dimension(), (TXLSCellArea{-1, -1, -1, -1}));

  // Rows without cells only: reset to zeros.
  store.setRowHeader(2000, TXLSRowHeader{});
  EXPECT_TRUE(store.CalcDimensions());
  EXPECT_EQ(store.Dimension(), (TXLSCellArea{0, 0, 0, 0}));

  store.StoreFloat(4, 300, 0, 1);
  store.StoreFloat(2, 310, 0, 1);
  store.StoreFloat(9, 305, 0, 1);
  // The area reads first row, last row, first column, last column. The cells went to rows 300, 310
  // and 305 and columns 4, 2 and 9, so the bounds must be minima and maxima, not the first and
  // last cell stored.
  EXPECT_FALSE(store.CalcDimensions());
  // The header-only row 2000 counts in the rows, not in the columns.
  EXPECT_EQ(store.Dimension(), (TXLSCellArea{300, 2000, 2, 9}));

  store.Clear();
  EXPECT_EQ(store.Dimension(), (TXLSCellArea{-1, -1, -1, -1}));
  EXPECT_EQ(store.blockCount(), 0);
}

TEST_F(StoreFixture, RowHeaderIsKeptBesideTheCells) {
  store.StoreFloat(0, 7, 0, 1);
  TXLSRowHeader header;
  ASSERT_TRUE(store.getRowHeader(7, header));
  EXPECT_EQ(header, TXLSRowHeader{});
  EXPECT_EQ(header.Height, 300);
  // The header is set after the first cell and before the second, so neither changing it in a
  // filled row nor growing the row afterwards may disturb the other part.
  store.setRowHeader(7, TXLSRowHeader{6, 12, 2, 0xFFFF});
  store.StoreFloat(1, 7, 0, 2);
  ASSERT_TRUE(store.getRowHeader(7, header));
  EXPECT_EQ(header, (TXLSRowHeader{6, 12, 2, 0xFFFF}));
  EXPECT_EQ(TXLSCellStore::GetFloat(cellAt(0, 7)), 1);
  EXPECT_FALSE(store.getRowHeader(8, header));
}

TEST_F(StoreFixture, PositionsOutsideTheSheetStoreNothing) {
  // The sheet has 16384 columns and 1048576 rows, so these indices are one past the last. Such
  // calls are ignored silently, without an exception.
  store.StoreFloat(16384, 0, 0, 1);
  store.StoreFloat(0, 1048576, 0, 1);
  store.StoreFloat(-1, 0, 0, 1);
  store.StoreFloat(0, -1, 0, 1);
  store.StoreString(0, 1048576, 0, u"x");
  store.setRowHeader(-5, TXLSRowHeader{});
  EXPECT_EQ(store.blockCount(), 0);
  EXPECT_EQ(sst.TotalCount(), 0);  // the text was not added either

  // This is the last valid cell. With 256 rows a block, row 1048575 is in block 4095, so up to
  // 4096 block records may be needed, which is the count in the memory bound below.
  store.StoreFloat(16383, 1048575, 0, 1);
  TXLSCellItem cell;
  EXPECT_TRUE(store.FindCell(16383, 1048575, cell));
  EXPECT_FALSE(store.FindCell(-1, 1048575, cell));
  EXPECT_FALSE(store.FindCell(16383, -1, cell));
  EXPECT_FALSE(store.FindCell(0, INT32_MAX, cell));
  // Far rows cost a block record each, not the row offsets of every block.
  EXPECT_LT(store.memoryUsed(), 4096 * sizeof(TXLSCellBlock) + 2048);
}

TEST_F(StoreFixture, StringIndicesThatTheTableDoesNotHoldAreRefused) {
  const int a = sst.FileAddString(u"a");
  EXPECT_EQ(messageOf([&] { store.StoreString(0, 0, 0, 1); }), "Index out of range");
  EXPECT_EQ(messageOf([&] { store.StoreString(0, 0, 0, -1); }), "Index out of range");
  sst.FileAddString(u"b");
  sst.deleteString(1);
  EXPECT_EQ(messageOf([&] { store.StoreString(0, 0, 0, 1); }), "SST String is Nil");
  EXPECT_EQ(store.blockCount(), 0);

  store.StoreString(0, 0, 0, a);
  store.StoreString(1, 0, 0, a);
  // FileAddString takes no reference by itself: the count of 2 comes from the two cells.
  EXPECT_EQ(sst.RefCount(a), 2);
  EXPECT_EQ(TXLSCellStore::GetStringSST(cellAt(1, 0)), a);
}

TEST_F(StoreFixture, IndicesAbove65535Take32Bits) {
  // char16_t(i) wraps to 0 at i = 65536, so the last text equals the first; FileAddString does not
  // look for equal texts, so it still gets index 65536, the first that needs more than 16 bits.
  for (int i = 0; i < 65537; ++i) sst.FileAddString(u"s" + std::u16string(1, char16_t(i)));
  store.StoreString(0, 0, 0, 65535);
  store.StoreString(1, 0, 0, 65536);
  EXPECT_EQ(cellAt(0, 0).XLate, kXLateSST16);
  EXPECT_EQ(cellAt(1, 0).XLate, kXLateSST32);
  EXPECT_EQ(TXLSCellStore::GetStringSST(cellAt(1, 0)), 65536);
  EXPECT_EQ(store.GetString(cellAt(1, 0)), sst.GetItemText(65536));
}

TEST_F(StoreFixture, NextRowWalksOnlyStoredRows) {
  store.StoreFloat(0, 5, 0, 1);
  store.StoreFloat(0, 700, 0, 1);
  store.setRowHeader(70000, TXLSRowHeader{});
  // To go on, a caller passes the row it got plus one. Rows 5, 700 and 70000 lie in blocks 0, 2
  // and 273, so the walk has to skip blocks without rows; -1 ends it.
  EXPECT_EQ(store.nextRow(0), 5);
  EXPECT_EQ(store.nextRow(6), 700);
  EXPECT_EQ(store.nextRow(701), 70000);
  EXPECT_EQ(store.nextRow(70001), -1);
}

}  // namespace
}  // namespace lorvane
