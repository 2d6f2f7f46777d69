/*
 * Exercises the table that keeps texts under integer indices, by which cells refer to them.
 * AddString looks an equal plain text up through a hash and reuses its index, while FileAddString,
 * raw and formatted strings go in without that lookup; AfterRead brings the hash in step with the
 * items. Deleting an item empties its slot without shifting later indices, and a later add fills
 * it.
 */
#include "spreadsheet/shared_strings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "spreadsheet/read_error.h"

namespace lorvane {
namespace {

std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EXLSReadError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(SharedStrings, AddStringReusesAnEqualPlainItem) {
  TXLSSharedStrings sst;
  const int a = sst.AddString(u"alpha");
  const int b = sst.AddString(u"beta");
  EXPECT_NE(a, b);
  EXPECT_EQ(sst.AddString(u"alpha"), a);
  EXPECT_EQ(sst.AddString(u"Alpha"), 2);  // exact text, case counts
  EXPECT_EQ(sst.TotalCount(), 3);
  EXPECT_EQ(sst.GetItemText(b), u"beta");
}

TEST(SharedStrings, FileAddStringAppendsWithoutReuseUntilTheHashIsRebuilt) {
  TXLSSharedStrings sst;
  EXPECT_EQ(sst.FileAddString(u"a"), 0);
  EXPECT_EQ(sst.FileAddString(u"a"), 1);
  // The first AddString builds the hash from what is there; equal texts keep the
  // lowest index.
  EXPECT_EQ(sst.AddString(u"a"), 0);
  EXPECT_EQ(sst.FileAddString(u"b"), 2);
  EXPECT_EQ(sst.AddString(u"b"), 3);  // the hash does not know item 2 yet
  // AfterRead rebuilds the hash at once, not at the next lookup: it takes in items 0 to 3, so "b"
  // is then found at 2, the lower of its two places, while "c", appended next, is missed and added
  // again as 5.
  sst.AfterRead();
  EXPECT_EQ(sst.FileAddString(u"c"), 4);
  EXPECT_EQ(sst.AddString(u"b"), 2);
  EXPECT_EQ(sst.AddString(u"c"), 5);  // added after AfterRead: the hash does not know it
  EXPECT_EQ(sst.TotalCount(), 6);
}

TEST(SharedStrings, PackageTextsEscapeHexSequences) {
  struct Case {
    std::u16string in;
    std::u16string stored;
  };
  // The underscore that opens a _xHHHH_ sequence is replaced by _x005F_, the code of the
  // underscore itself, so that the text reads back as typed and not as one character. Two
  // sequences side by side are both escaped. With setIsExcel97(true) the text is kept unchanged.
  const std::vector<Case> cases = {
      {u"_x0041_", u"_x005F_x0041_"},
      {u"a_x00fF_b", u"a_x005F_x00fF_b"},
      {u"_x0041__x0042_", u"_x005F_x0041__x005F_x0042_"},
      {u"_x00G1_", u"_x00G1_"},  // not hexadecimal
      {u"_X0041_", u"_X0041_"},  // capital X is no escape
      {u"_x0041", u"_x0041"},    // unterminated
  };
  TXLSSharedStrings package;
  TXLSSharedStrings biff;
  biff.setIsExcel97(true);
  for (const Case& c : cases) {
    EXPECT_EQ(package.GetItemText(package.AddString(c.in)), c.stored);
    EXPECT_EQ(biff.GetItemText(biff.AddString(c.in)), c.in);
  }
  // FileAddString does not escape.
  EXPECT_EQ(package.GetItemText(package.FileAddString(u"_x0041_")), u"_x0041_");
}

TEST(SharedStrings, TextsOfLatin1UnitsBecome8BitItems) {
  TXLSSharedStrings sst;
  const std::u16string degrees = u"25\u00B0C";
  const int d = sst.AddString(degrees);
  EXPECT_EQ(sst.Item(d).Options, TXLSSharedStrings::kOptions8Bit);
  EXPECT_EQ(sst.GetItemText(d), degrees);
  const int e = sst.AddString(u"caf\u00E9 \u00FF");
  EXPECT_EQ(sst.Item(e).Options, TXLSSharedStrings::kOptions8Bit);
  EXPECT_EQ(sst.GetItemText(e), u"caf\u00E9 \u00FF");
  const int empty = sst.AddString(u"");
  EXPECT_EQ(sst.Item(empty).Options, TXLSSharedStrings::kOptions8Bit);
  // One unit above U+00FF is enough to store the whole text in 16 bits; U+0100 is the first such
  // unit and U+00FF, tested above, the last that fits 8.
  const int wide = sst.AddString(u"\u4E2D\u6587 \u0100");
  EXPECT_EQ(sst.Item(wide).Options, TXLSSharedStrings::kOptions16Bit);
  EXPECT_EQ(sst.GetItemText(wide), u"\u4E2D\u6587 \u0100");

  TXLSSharedStrings uncompressed;
  uncompressed.setCompressStrings(false);
  EXPECT_EQ(uncompressed.Item(uncompressed.AddString(degrees)).Options,
            TXLSSharedStrings::kOptions16Bit);
}

TEST(SharedStrings, RawStringsDropControlCharacters) {
  TXLSSharedStrings sst;
  // Of these eight bytes 'a', 'b', the line feed and 0xB0 stay, hence Len 4. The 16-bit form below
  // also keeps the carriage return, so the two rules are not the same.
  const std::vector<std::uint8_t> bytes = {'a', '\t', 'b', '\r', '\n', 0x00, 0xB0, 0x1F};
  const int a = sst.AddRawString(bytes);
  EXPECT_EQ(sst.GetItemText(a), u"ab\n\u00B0");
  EXPECT_EQ(sst.Item(a).Options, TXLSSharedStrings::kOptions8Bit);
  EXPECT_EQ(sst.Item(a).Len, 4);

  const std::u16string units = u"a\r\tb\n\u4E2D\u0001";
  const int w = sst.AddRawString(std::span<const char16_t>(units.data(), units.size()));
  EXPECT_EQ(sst.GetItemText(w), u"a\rb\n\u4E2D");
  EXPECT_EQ(sst.Item(w).Options, TXLSSharedStrings::kOptions16Bit);
  // Raw strings are appended without reuse.
  EXPECT_NE(sst.AddRawString(bytes), a);
}

TEST(SharedStrings, RichItemsKeepRunsAndStayOutOfTheHash) {
  TXLSSharedStrings sst;
  const std::vector<TXLSFontRun> runs = {{0, 3}, {2, 5}};
  const int r = sst.AddFormattedString(u"bold", runs);
  EXPECT_EQ(sst.Item(r).Options, TXLSSharedStrings::kOptionsRich8Bit);
  EXPECT_EQ(sst.GetItemText(r), u"bold");
  EXPECT_EQ(sst.getItemRuns(r), runs);
  const int w = sst.AddFormattedString(u"\u4E2D", runs);
  EXPECT_EQ(sst.Item(w).Options, TXLSSharedStrings::kOptionsRich16Bit);
  EXPECT_EQ(sst.getItemRuns(w), runs);
  // Rebuilding the hash here gives the rich item a chance to enter it; the plain "bold" must still
  // get an index of its own, or it would take over the font runs.
  sst.AfterRead();
  EXPECT_NE(sst.AddString(u"bold"), r);
}

TEST(SharedStrings, LookupsOutsideTheTableFail) {
  TXLSSharedStrings sst;
  sst.AddString(u"x");
  EXPECT_EQ(messageOf([&] { sst.GetItemText(-1); }), "Index out of range");
  EXPECT_EQ(messageOf([&] { sst.GetItemText(1); }), "Index out of range");
  EXPECT_EQ(messageOf([&] { sst.UsesString(7); }), "Index out of range");
}

TEST(SharedStrings, EmptiedSlotsAreReportedAndReused) {
  TXLSSharedStrings sst;
  for (const char16_t* t : {u"a", u"b", u"c", u"d"}) sst.AddString(t);
  EXPECT_EQ(sst.UsesString(1), 1);
  EXPECT_EQ(sst.UsesString(1), 2);
  // Deleted in the order 2, 1 but refilled in the order 1, 2, so the lowest index decides and not
  // the last deletion. With both filled, "f" is appended as 4.
  sst.deleteString(2);
  sst.deleteString(1);
  EXPECT_EQ(sst.freeCount(), 2);
  EXPECT_EQ(messageOf([&] { sst.GetItemText(1); }), "SST String is Nil");
  EXPECT_EQ(messageOf([&] { sst.UsesString(2); }), "SST String is Nil");
  // The lowest empty slot is taken first; the deleted text is not found any more.
  EXPECT_EQ(sst.AddString(u"b"), 1);
  EXPECT_EQ(sst.AddString(u"e"), 2);
  EXPECT_EQ(sst.AddString(u"f"), 4);
  EXPECT_EQ(sst.freeCount(), 0);
  EXPECT_EQ(sst.AddString(u"d"), 3);
}

TEST(SharedStrings, OverlongTextsAreCutAtTheItemLength) {
  TXLSSharedStrings sst;
  const std::u16string longText(70000, u'z');
  const int i = sst.AddString(longText);
  EXPECT_EQ(sst.GetItemText(i).size(), TXLSSharedStrings::kMaxItemLength);
  // The lookup has to use the cut text; comparing the full 70000 units would miss the item and add
  // a second one.
  EXPECT_EQ(sst.AddString(longText), i);  // and still found again
}

// The heap taken by the table, kept as items come and go, is what a reader bounds:
// at least the items' own bytes, and back to nothing after Clear.
TEST(SharedStrings, HeapBytesFollowTheItems) {
  TXLSSharedStrings sst;
  EXPECT_EQ(sst.heapBytes(), 0u);
  for (int i = 0; i < 1000; ++i) sst.FileAddString(u"a");
  const std::size_t small = sst.heapBytes();
  EXPECT_GE(small, 1000u * 32);  // no heap block is smaller
  // This lands at index 1000, after the thousand small items. Its 5000 units are above U+00FF, so
  // they take two bytes each, the 10000 bytes that must appear now and vanish after the delete.
  sst.AddFormattedString(std::u16string(5000, u'\x4E2D'), std::vector<TXLSFontRun>{{0, 1}});
  EXPECT_GE(sst.heapBytes(), small + 10000);
  EXPECT_GE(sst.heapBytes(), sst.memoryUsed());
  const std::size_t before = sst.heapBytes();
  sst.deleteString(1000);
  EXPECT_LE(sst.heapBytes(), before - 10000);
  sst.Clear();
  EXPECT_EQ(sst.heapBytes(), 0u);
}

TEST(SharedStrings, ClearEmptiesTheTableAndTheHash) {
  TXLSSharedStrings sst;
  sst.AddString(u"a");
  sst.AddString(u"b");
  sst.Clear();
  EXPECT_EQ(sst.TotalCount(), 0);
  // Index 0 instead of the former 1 shows that the hash was emptied along with the items.
  EXPECT_EQ(sst.AddString(u"b"), 0);
}

TEST(SharedStrings, ManyDistinctStringsStayFindable) {
  TXLSSharedStrings sst;
  for (int i = 0; i < 100000; ++i) {
    const std::string s = std::to_string(i);
    ASSERT_EQ(sst.AddString(std::u16string(s.begin(), s.end())), i);
  }
  for (int i = 0; i < 100000; i += 997) {
    const std::string s = std::to_string(i);
    EXPECT_EQ(sst.AddString(std::u16string(s.begin(), s.end())), i);
  }
  EXPECT_EQ(sst.TotalCount(), 100000);
}

}  // namespace
}  // namespace lorvane
