/*
 * Pins the rules for the remembered search texts and folder lists: which text counts as new, how
 * blanks and case are treated, and how ticked folders join into one text. It also covers what a
 * double click does to the history and which name a saved list gets. The tests pass plain values
 * to free functions; only the double-click test changes its vector step by step, so its calls
 * depend on their order.
 */
#include "core/history_rules.h"

#include <gtest/gtest.h>

#include "core/list_file_names.h"

namespace lorvane {
namespace {

TEST(HistoryRules, WhatAnOfferedTextAdds) {
  const std::vector<std::string> history = {"abc", "/srv/Docs;/tmp", "Äpfel", " spaced "};
  struct Case {
    std::string offered;
    bool added;
  } cases[] = {
      {"ABC", false},             // case of letters ignored
      {"abc ", true},             // compared untrimmed
      {"spaced", true},           //
      {" SPACED ", false},        //
      {"/SRV/docs;/TMP", false},  // a folder list is one entry
      {"/srv/Docs", true},
      {"äPFEL", false},  // not only ASCII letters
      {"", false},
      {" \t\r\n\x01", false},  // blanks and control characters only
      {"新的", true},
  };
  for (const Case& c : cases) EXPECT_EQ(historyAccepts(history, c.offered), c.added) << c.offered;
  EXPECT_TRUE(historyAccepts({}, "x"));
}

TEST(HistoryRules, TrimmingAndCase) {
  EXPECT_EQ(trimBlankAndControl("\t\x1F a b \r\n"), "a b");
  EXPECT_EQ(trimBlankAndControl("   "), "");
  EXPECT_TRUE(sameTextIgnoringCase("Straße", "STRAßE"));
  EXPECT_FALSE(sameTextIgnoringCase("ab", "abc"));
  // The last characters look alike but are different code points, so ignoring case must not make
  // them equal.
  EXPECT_FALSE(sameTextIgnoringCase("报告", "报吿"));
}

TEST(HistoryRules, FolderTextFromCheckedEntries) {
  std::vector<std::string> texts = {"/", "/home/u", "/srv/a;/srv/b", "/x"};
  EXPECT_EQ(joinCheckedPaths(texts, {false, false, false, false}), "");
  EXPECT_EQ(joinCheckedPaths(texts, {true, false, true, false}), "/;/srv/a;/srv/b");
  EXPECT_EQ(joinCheckedPaths(texts, {false, false, false, true}), "/x");
  EXPECT_EQ(joinCheckedPaths({}, {}), "");
}

TEST(HistoryRules, DoubleClickInTheTextHistoryList) {
  std::vector<std::string> h = {"a", "b", "c"};
  // Row 0 clears the list, so item k sits in row k + 1. The result is true only for clearing, not
  // for removing one item.
  EXPECT_FALSE(applyFindListDoubleClick(h, 2));  // row 2 is item 1
  EXPECT_EQ(h, (std::vector<std::string>{"a", "c"}));
  EXPECT_FALSE(applyFindListDoubleClick(h, -1));  // nothing selected
  EXPECT_FALSE(applyFindListDoubleClick(h, 3));   // past the end
  EXPECT_EQ(h, (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(applyFindListDoubleClick(h, 0));  // "清空"
  EXPECT_TRUE(h.empty());
}

TEST(ListFileNames, ProposedNameAndTypeSwitch) {
  EXPECT_EQ(proposedListFileName("甲,乙"), "包含甲_乙的文件列表.TXT");
  EXPECT_EQ(proposedListFileName(""), "包含的文件列表.TXT");

  const std::string txt = "包含甲_乙的文件列表.TXT";
  // The type number counts from 1: 1 gives .TXT, 2 gives .CSV, while 0 and 3 leave the name as it
  // is.
  std::string csv = listFileNameForType(kListFileFilter, 2, txt);
  EXPECT_EQ(csv, "包含甲_乙的文件列表.CSV");
  EXPECT_EQ(listFileNameForType(kListFileFilter, 1, csv), txt);
  // Only the last extension is replaced and the folder is dropped; a dot in a folder name, as in
  // "/a.b/noextension", is not taken for an extension.
  EXPECT_EQ(listFileNameForType(kListFileFilter, 2, "/home/u/list.v2.txt"), "list.v2.CSV");
  EXPECT_EQ(listFileNameForType(kListFileFilter, 2, "noextension"), "noextension.CSV");
  EXPECT_EQ(listFileNameForType(kListFileFilter, 2, "/a.b/noextension"), "noextension.CSV");
  EXPECT_EQ(listFileNameForType(kListFileFilter, 3, txt), txt);
  EXPECT_EQ(listFileNameForType(kListFileFilter, 0, txt), txt);
}

}  // namespace
}  // namespace lorvane
