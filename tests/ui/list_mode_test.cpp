// List mode: a run over the files already in the result grid.
#include <QCheckBox>
#include <QTableView>

#include "core/grid_text.h"
#include "core/search_criteria.h"
#include "window_driver.h"

namespace lorvane::testing {
namespace {

const QString kMatch = QString::fromUtf8("合同");

// Fills the grid with a normal run over three matching files.
void runOver(WindowDriver& d, FixtureTree& tree) {
  tree.write("one.txt", "合同 1");
  tree.write("two.txt", "合同 2");
  tree.write("three.log", "合同 3");
  d.setFindText(kMatch);
  d.setEdit("pathedit", tree.path());
  d.tick("cb51");
  d.tick("cb52");
  d.setEdit("ext_Edit", "log");
  d.pressRun();
  ASSERT_TRUE(d.waitIdle());
  ASSERT_EQ(d.grid().rowCount(), 3);
}

TEST(ListMode, SearchesTheGridRowsAgain) {
  FixtureTree tree;
  WindowDriver d;
  runOver(d, tree);
  // One file no longer holds the text; the folder text and the types no longer matter.
  tree.write("two.txt", "changed");
  tree.write("four.txt", "合同 4");
  d.setEdit("pathedit", "/no/such/folder");
  d.tick("cb51", false);
  d.tick("cb52", false);
  // An edited creation time is what the run takes.
  ASSERT_TRUE(d.grid().setData(d.grid().index(0, kColumnCreate), "2020/1/2 3:04:05", Qt::EditRole));
  d.tick("onlylist");
  d.pressRun();
  EXPECT_TRUE(d.window->isRunning());
  ASSERT_EQ(fileList().size(), 3u);
  EXPECT_EQ(fileList()[0].createdate, strtodatetime("2020/1/2 3:04:05"));
  EXPECT_EQ(d.grid().totalRows(), 0) << "the grid is emptied before the worker starts";
  ASSERT_TRUE(d.waitIdle());
  EXPECT_TRUE(d.takeMessage().isEmpty());
  EXPECT_EQ(d.text("Label7"), "3");
  EXPECT_EQ(d.text("Label9"), "3");
  EXPECT_EQ(d.text("Label5"), "2");
  ASSERT_EQ(d.grid().rowCount(), 2);
  for (int r = 0; r < 2; ++r) {
    EXPECT_NE(d.cell(r, kColumnFileName), tree.file("two.txt"));
    EXPECT_EQ(d.cell(r, kColumnId), QString::number(r + 1));
  }
}

TEST(ListMode, EmptyGridChangesNothing) {
  WindowDriver d;
  d.setFindText(kMatch);
  d.tick("onlylist");
  d.pressRun();
  EXPECT_TRUE(d.takeMessage().isEmpty());
  EXPECT_FALSE(d.window->isRunning());
  EXPECT_TRUE(d.text("Label7").isEmpty());
}

TEST(ListMode, ACellThatDoesNotReadBackAbandonsTheStart) {
  struct Case {
    int column;
    QString text;
  };
  const Case cases[] = {
      {kColumnFileSize, "abc K"},
      {kColumnFileSize, "12"},
      {kColumnLastWrite, "yesterday"},
      {kColumnCreate, "2024/13/45"},
  };
  for (const Case& c : cases) {
    FixtureTree tree;
    WindowDriver d;
    runOver(d, tree);
    ResultCells bad = d.grid().row(1);
    if (c.column == kColumnCreate) {
      // The creation-time column is edited in place, as a user would.
      ASSERT_TRUE(d.grid().setData(d.grid().index(1, kColumnCreate), c.text, Qt::EditRole));
    } else {
      // The other cells only change by loading a list; rebuild the grid with one bad row.
      std::vector<ResultCells> rows = {d.grid().row(0), d.grid().row(1), d.grid().row(2)};
      rows[1][static_cast<std::size_t>(c.column)] = c.text;
      d.grid().clear();
      for (const ResultCells& r : rows) d.grid().appendRow(r);
    }
    std::string expected;
    try {
      if (c.column == kColumnFileSize)
        strtosize(c.text.toStdString());
      else
        strtodatetime(c.text.toStdString());
    } catch (const ConversionError& e) {
      expected = e.what();
    }
    ASSERT_FALSE(expected.empty()) << c.text.toStdString();

    d.tick("onlylist");
    d.pressRun();
    EXPECT_EQ(d.takeMessage().toStdString(), expected);
    EXPECT_FALSE(d.window->isRunning()) << "no worker is created";
    EXPECT_EQ(d.grid().totalRows(), 3) << "the grid keeps its rows";
    ASSERT_EQ(fileList().size(), 1u) << "the records before the bad row stay";
    EXPECT_EQ(QString::fromStdString(fileList()[0].name), d.cell(0, kColumnFileName));
    EXPECT_EQ(fileList()[0].size, strtosize(d.cell(0, kColumnFileSize).toStdString()));
  }
}

}  // namespace
}  // namespace lorvane::testing
