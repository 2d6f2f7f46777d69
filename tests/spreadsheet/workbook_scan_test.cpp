/*
 * Checks the text search over a workbook and the cell texts it searches. BeginFindText computes
 * the bounds and puts the scan at the start; FindText then moves on from the last match through
 * sheets, rows and columns, leaving its place in FCurrFindSheet and in the sheet's FCurrFindCol,
 * FCurrFindRow and FCurrFindPos. A miss uses the scan up until the next BeginFindText. The last
 * test runs the search side by side with a plain walk over the whole rectangle on random sheets.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/locale_settings.h"
#include "spreadsheet/workbook.h"

namespace lorvane {
namespace {

// A workbook with `sheets` empty data sheets and their scan objects.
struct Book {
  TXLSWorkbook wb;
  explicit Book(int sheets = 1) {
    // The data sheets are added before the two AfterRead calls; afterwards cells(i) gives the
    // store of a sheet and sheet(i) the object that searches it, under the same index.
    for (int i = 0; i < sheets; ++i) wb.FManager.FWorksheets.Add();
    wb.AfterRead();
    wb.FManager.AfterRead();
  }
  TXLSCellStore& cells(int sheet = 0) { return wb.FManager.FWorksheets[sheet].FCells; }
  TXLSWorksheet& sheet(int i = 0) { return wb.GetItems(i); }
  bool find(std::u16string_view text, bool ci = false) { return wb.FindText(text, ci); }
};

TEST(WorkbookScan, SheetsWithoutCellsFindNothing) {
  Book book(2);
  book.wb.BeginFindText();
  EXPECT_FALSE(book.find(u"x"));
  EXPECT_EQ(book.wb.FCurrFindSheet, 2);
  EXPECT_EQ(book.sheet(0).Dimension(), (TXLSCellArea{-1, -1, -1, -1}));
}

TEST(WorkbookScan, FindsTextInRowsBeyondTheFirstBlocks) {
  Book book;
  for (int r = 300; r <= 310; ++r)
    book.cells().StoreString(1, r, 0, u"row " + std::u16string(1, u'a' + r - 300));
  book.cells().StoreString(2, 310, 0, u"needle");
  book.wb.BeginFindText();
  ASSERT_TRUE(book.find(u"needle"));
  EXPECT_EQ(book.sheet().FCurrFindRow, 310);
  EXPECT_EQ(book.sheet().FCurrFindCol, 2);

  Book gaps;
  for (int r = 0; r <= 9; ++r) gaps.cells().StoreFloat(0, r, 0, r);
  for (int r = 600; r <= 610; ++r) gaps.cells().StoreFloat(0, r, 0, r);
  gaps.wb.BeginFindText();
  // Only row 610 contains these digits, so the scan has to cross the empty rows 10 to 599 to get
  // there.
  ASSERT_TRUE(gaps.find(u"610"));
  EXPECT_EQ(gaps.sheet().FCurrFindRow, 610);
}

TEST(WorkbookScan, FoldsAsciiLettersOnly) {
  struct Case {
    std::u16string cell, text;
    bool caseInsensitive, found;
  };
  const std::vector<Case> cases = {
      {u"xxABCxx", u"abc", true, true},    {u"xxABCxx", u"abc", false, false},
      {u"xxabcxx", u"ABC", true, true},    {u"\u00C9t\u00E9", u"\u00E9t\u00E9", true, false},
      {u"\uFF21", u"\uFF41", true, false}, {u"\u00C9", u"\u00C9", false, true},
  };
  for (const Case& c : cases) {
    Book book;
    book.cells().StoreString(0, 0, 0, c.cell);
    book.wb.BeginFindText();
    EXPECT_EQ(book.find(c.text, c.caseInsensitive), c.found);
  }
}

TEST(WorkbookScan, AnEmptyTextIsFoundNowhere) {
  Book book;
  book.cells().StoreString(0, 0, 0, u"");
  book.cells().StoreString(1, 0, 0, u"abc");
  book.wb.BeginFindText();
  EXPECT_FALSE(book.find(u""));
  EXPECT_FALSE(book.find(u"abc"));  // the scan is exhausted until BeginFindText
  book.wb.BeginFindText();
  EXPECT_TRUE(book.find(u"abc"));
}

// FCurrFindPos counts from 1. In "ababa" the first match is at 1; the search goes on from
// character 2 and finds the overlapping match at 3; from character 4 only "ba" is left, so the
// scan moves to the next cell and starts at its beginning. The final miss leaves the column back
// at 0, the row one past the last and the position at -1.
TEST(WorkbookScan, ResumesOneCharacterAfterTheMatch) {
  Book book;
  book.cells().StoreString(0, 0, 0, u"ababa");
  book.cells().StoreString(1, 0, 0, u"aba");
  book.wb.BeginFindText();
  TXLSWorksheet& s = book.sheet();
  ASSERT_TRUE(book.find(u"aba"));
  EXPECT_EQ(std::tie(s.FCurrFindCol, s.FCurrFindRow, s.FCurrFindPos), std::make_tuple(0, 0, 1));
  ASSERT_TRUE(book.find(u"aba"));
  EXPECT_EQ(std::tie(s.FCurrFindCol, s.FCurrFindRow, s.FCurrFindPos), std::make_tuple(0, 0, 3));
  ASSERT_TRUE(book.find(u"aba"));
  EXPECT_EQ(std::tie(s.FCurrFindCol, s.FCurrFindRow, s.FCurrFindPos), std::make_tuple(1, 0, 1));
  EXPECT_FALSE(book.find(u"aba"));
  EXPECT_EQ(std::tie(s.FCurrFindCol, s.FCurrFindRow, s.FCurrFindPos), std::make_tuple(0, 1, -1));
}

TEST(WorkbookScan, AMissAnywhereExhaustsTheScan) {
  Book book(2);
  book.cells(0).StoreString(0, 0, 0, u"first");
  book.cells(1).StoreString(0, 0, 0, u"second");
  book.wb.BeginFindText();
  EXPECT_FALSE(book.find(u"nowhere"));
  EXPECT_FALSE(book.find(u"first"));
  book.wb.BeginFindText();
  ASSERT_TRUE(book.find(u"second"));
  EXPECT_EQ(book.wb.FCurrFindSheet, 1);
}

TEST(WorkbookScan, VisitsSheetsThenRowsThenColumns) {
  Book book(2);
  // Stored out of order on purpose.
  book.cells(1).StoreString(0, 0, 0, u"hit s1");
  book.cells(0).StoreString(0, 9, 0, u"hit r9");
  book.cells(0).StoreString(7, 2, 0, u"hit r2c7");
  book.cells(0).StoreString(3, 2, 0, u"hit r2c3");
  book.wb.BeginFindText();
  std::vector<std::u16string> order;
  while (book.find(u"hit")) {
    TXLSWorksheet& s = book.sheet(book.wb.FCurrFindSheet);
    order.push_back(s.GetAsString(s.FCurrFindCol, s.FCurrFindRow));
  }
  EXPECT_EQ(order, (std::vector<std::u16string>{u"hit r2c3", u"hit r2c7", u"hit r9", u"hit s1"}));
}

TEST(WorkbookScan, EveryCellKindHasItsText) {
  Book book;
  TXLSCellStore& c = book.cells();
  // The same 1.0 / 3 gives two texts: StoreFloat rounds to 12 decimals, while the formula's cached
  // result keeps the full double and is limited only by the 15 digits of the text. The value at
  // column 2 lies between -1 and 0, is not rounded on storing, and so shows 15 digits too.
  c.StoreFloat(0, 0, 0, 1.0 / 3);
  TXLSFormulaHelper& h = c.formulaHelper();
  h.Col = 1;
  h.AsFloat(1.0 / 3);
  c.StoreFormula();
  c.StoreFloat(2, 0, 0, -0.1234567890123456);
  c.StoreFloat(3, 0, 0, 100);
  c.StoreFloat(4, 0, 0, 1e20);
  c.StoreFloat(5, 0, 0, 0.00001);
  c.StoreFloat(6, 0, 0, 45000);  // a date serial shows as the number
  c.StoreFloat(7, 0, 0, 0.5);    // percentage format is not applied
  c.StoreFloat(8, 0, 0, 1234.5);
  c.StoreBoolean(0, 1, 0, true);
  c.StoreBoolean(1, 1, 0, false);
  c.StoreError(2, 1, 0, errDiv0);
  c.StoreError(3, 1, 0, errUnknown);
  c.StoreBlank(4, 1, 5);
  c.StoreString(5, 1, 0, u"text");
  h.Clear();
  h.Col = 6;
  h.Row = 1;
  h.AsString(u"cached");
  c.StoreFormula();
  h.Clear();
  h.Col = 7;
  h.Row = 1;
  h.AsBoolean(true);
  c.StoreFormula();
  h.Clear();
  h.Col = 8;
  h.Row = 1;
  h.AsError(errRef);
  c.StoreFormula();

  const std::vector<std::tuple<int, int, std::u16string>> expected = {
      {0, 0, u"0.333333333333"},
      {1, 0, u"0.333333333333333"},
      {2, 0, u"-0.123456789012346"},
      {3, 0, u"100"},
      {4, 0, u"1E20"},
      {5, 0, u"1E-5"},
      {6, 0, u"45000"},
      {7, 0, u"0.5"},
      {8, 0, u"1234.5"},
      {0, 1, u"TRUE"},
      {1, 1, u"FALSE"},
      {2, 1, u"#DIV/0!"},
      {3, 1, u"_ERROR_ERROR_"},
      {4, 1, u""},
      {5, 1, u"text"},
      {6, 1, u"cached"},
      {7, 1, u"TRUE"},
      {8, 1, u"#REF!"},
      {9, 1, u""},  // no cell
  };
  for (const auto& [col, row, text] : expected) {
    EXPECT_EQ(book.sheet().GetAsString(col, row), text) << col << "," << row;
  }

  book.wb.BeginFindText();
  EXPECT_TRUE(book.find(u"true", true));
  EXPECT_FALSE(book.find(u"true", false));
  book.wb.BeginFindText();
  EXPECT_TRUE(book.find(u"1E-5"));
  EXPECT_EQ(book.sheet().FCurrFindCol, 5);
  book.wb.BeginFindText();
  EXPECT_TRUE(book.find(u"#div/0!", true));
}

TEST(WorkbookScan, NumbersUseTheUserDecimalSeparator) {
  Book book;
  book.cells().StoreFloat(0, 0, 0, 1234.5);
  setDecimalSeparator(u',');
  EXPECT_EQ(book.sheet().GetAsString(0, 0), u"1234,5");
  book.wb.BeginFindText();
  EXPECT_FALSE(book.find(u"4.5"));
  book.wb.BeginFindText();
  EXPECT_TRUE(book.find(u"4,5"));
  // The separator is kept outside the book and would reach later tests, so it has to be put back.
  // The checks in between are EXPECTs, which do not return early and skip this line.
  setDecimalSeparator(u'.');
  book.wb.BeginFindText();
  EXPECT_TRUE(book.find(u"4.5"));
}

TEST(WorkbookScan, FarApartCellsScanAtOnce) {
  // One cell at A1 and one at XFD1048576: the rectangle is the whole sheet.
  Book book;
  book.cells().StoreString(0, 0, 0, u"first");
  book.cells().StoreString(16383, 1048575, 0, u"last");
  book.wb.BeginFindText();
  // The rectangle holds 16384 * 1048576 = 17179869184 positions, so a scan that tried them one by
  // one would take far too long; it has to go from stored cell to stored cell.
  EXPECT_EQ(book.sheet().Dimension(), (TXLSCellArea{0, 1048575, 0, 16383}));
  ASSERT_TRUE(book.find(u"last"));
  EXPECT_EQ(book.sheet().FCurrFindRow, 1048575);
  EXPECT_FALSE(book.find(u"absent"));
}

TEST(WorkbookScan, CellsStoredAfterBeginStayOutsideTheOldBounds) {
  Book book;
  book.cells().StoreString(2, 2, 0, u"a");
  book.cells().StoreString(4, 4, 0, u"a");
  book.wb.BeginFindText();
  // BeginFindText has fixed the bounds at rows 2 to 4 and columns 2 to 4. Column 9 is beyond them,
  // so this text is not found until the bounds are computed again.
  book.cells().StoreString(9, 3, 0, u"late outside");
  book.cells().StoreString(3, 3, 0, u"late inside");
  EXPECT_FALSE(book.find(u"outside"));
  book.wb.BeginFindText();
  EXPECT_TRUE(book.find(u"inside"));
  book.wb.BeginFindText();
  EXPECT_TRUE(book.find(u"outside"));
}

TEST(WorkbookScan, ClearLeavesTheAskedNumberOfEmptySheets) {
  TXLSWorkbook wb;
  wb.Clear(3);
  EXPECT_EQ(wb.Count(), 3);
  EXPECT_EQ(wb.FManager.FWorksheets.Count(), 3);
  // The count is held between 0 and 255: 1000 is cut to 255 and -1 becomes 0.
  wb.Clear(1000);
  EXPECT_EQ(wb.Count(), 255);
  wb.Clear(-1);
  EXPECT_EQ(wb.Count(), 0);
}

TEST(WorkbookScan, VersionTellsTheStringTableHowToTreatTexts) {
  TXLSWorkbook wb;
  wb.FManager.setVersion(xvExcel97);
  EXPECT_TRUE(wb.FManager.FSST.IsExcel97());
  wb.FManager.setVersion(xvExcel2007);
  EXPECT_FALSE(wb.FManager.FSST.IsExcel97());
}

// The scan as a walk over every position of the dimension rectangle, written
// straight from its definition, to compare the fast scan against.
struct ReferenceScan {
  TXLSWorksheet& sheet;
  int row = 0, col = 0, pos = -1;
  TXLSCellArea dim;

  bool find(std::u16string_view text, bool ci) {
    if (pos > 0) ++pos;
    std::u16string t(text);
    auto fold = [](std::u16string& s) {
      for (char16_t& c : s) {
        if (c >= u'a' && c <= u'z') c -= 32;
      }
    };
    if (ci) fold(t);
    while (row <= dim.Row2) {
      while (col <= dim.Col2) {
        std::u16string s = sheet.GetAsString(col, row);
        if (!s.empty()) {
          const int p = pos;
          // With p as the 1-based character to start from, p - 1 characters are dropped. In
          // "ababa" after a match at 1, p is 2, "baba" is searched, "aba" is at offset 1, and pos
          // becomes 2 + 1 = 3.
          if (p > 0) s = p - 1 < static_cast<int>(s.size()) ? s.substr(p - 1) : u"";
          if (ci) fold(s);
          // find would report an empty text at offset 0, so it is turned into a miss by hand.
          const std::size_t a = t.empty() ? std::u16string::npos : s.find(t);
          if (a != std::u16string::npos) {
            pos = p <= 0 ? static_cast<int>(a) + 1 : p + static_cast<int>(a);
            return true;
          }
        }
        // Without this reset the next cell would be searched from the middle.
        pos = -1;
        ++col;
      }
      col = dim.Col1;
      ++row;
    }
    return false;
  }
};

TEST(WorkbookScan, VisitsTheSameCellsAsAWalkOverTheWholeRectangle) {
  // With a fixed seed and plain remainders the cells are the same on each run; the C++ standard
  // lays down the output of mt19937, but not that of the distributions.
  std::mt19937 rng(12345);
  const std::vector<std::u16string> words = {u"aXa", u"xax", u"ab", u"AB", u"12", u"#N/A", u""};
  const std::vector<std::u16string> texts = {u"a", u"ax",   u"AB", u"1",  u"2.5", u"E",
                                             u"#", u"TRUE", u"x",  u"zz", u"-"};
  for (int round = 0; round < 20; ++round) {
    Book book;
    TXLSCellStore& c = book.cells();
    const int n = 1 + static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i) {
      const int col = 1 + static_cast<int>(rng() % 12);
      const int row = 2 + static_cast<int>(rng() % 600);
      switch (rng() % 5) {
        case 0:
          c.StoreString(col, row, 0, words[rng() % words.size()]);
          break;
        case 1:
          // Quarters from -250 to 249.75; the cast to int comes before the subtraction because
          // rng() is unsigned and would wrap.
          c.StoreFloat(col, row, 0, static_cast<double>(static_cast<int>(rng() % 2000) - 1000) / 4);
          break;
        case 2:
          c.StoreBoolean(col, row, 0, rng() % 2 == 0);
          break;
        case 3:
          c.StoreError(col, row, 0, static_cast<TXLSCellError>(rng() % 9));
          break;
        default:
          c.StoreBlank(col, row, 1);
          break;
      }
    }
    for (const std::u16string& text : texts) {
      for (bool ci : {false, true}) {
        book.wb.BeginFindText();
        TXLSWorksheet& s = book.sheet();
        // The dimension is read after BeginFindText, which computes it. The walk starts at 0, 0
        // like the scan, although the cells begin at column 1 and row 2 at the earliest, and
        // returns to dim.Col1 from the second row on.
        ReferenceScan ref{s, 0, 0, -1, s.Dimension()};
        for (int step = 0; step < 1000; ++step) {
          const bool expected = ref.find(text, ci);
          ASSERT_EQ(book.find(text, ci), expected) << "round " << round << " step " << step;
          // The position is compared on the miss as well, before the loop ends, so the place where
          // an exhausted scan comes to rest is checked too.
          ASSERT_EQ(std::tie(s.FCurrFindRow, s.FCurrFindCol, s.FCurrFindPos),
                    std::tie(ref.row, ref.col, ref.pos))
              << "round " << round << " step " << step;
          if (!expected) break;
        }
      }
    }
  }
}

}  // namespace
}  // namespace lorvane
