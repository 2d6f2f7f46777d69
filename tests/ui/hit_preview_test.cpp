// The preview pane of the search window: hidden until a row is chosen, then the hits of
// that row's file, found on a thread of their own; a large file lists its first hits
// and says how many more there are; choosing another row replaces a search still
// running; a double-click on a hit opens the file.
#include "ui/hit_preview.h"

#include <gtest/gtest.h>

#include <QListView>
#include <QSplitter>
#include <QTableView>
#include <QtTest/QtTest>

#include "ui/desktop_open.h"
#include "window_driver.h"

namespace lorvane::testing {
namespace {

constexpr int kDeadlineMs = 30000;

// Chooses the row whose file name ends with name; false when there is none.
bool chooseRow(WindowDriver& d, const QString& name) {
  auto* sg1 = d.child<QTableView>("sg1");
  for (int r = 0; r < d.grid().totalRows(); ++r) {
    if (d.cell(r, kColumnFileName).endsWith(name)) {
      sg1->setCurrentIndex(d.grid().index(r, kColumnFileName));
      return true;
    }
  }
  return false;
}

::testing::AssertionResult waitForHits(HitPreview* preview) {
  if (QTest::qWaitFor([&] { return !preview->busy(); }, kDeadlineMs))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the preview was still busy after " << kDeadlineMs
                                       << " ms: " << preview->statusText().toStdString();
}

void search(WindowDriver& d, FixtureTree& tree, const QString& texts) {
  d.setFindText(texts);
  d.setEdit("pathedit", tree.path());
  d.tick("cb51");
  d.pressRun();
  ASSERT_TRUE(d.waitIdle());
  d.grid().flush();
}

TEST(HitPreview, ListsTheHitsOfTheChosenFile) {
  FixtureTree tree;
  tree.write("a.txt", "first line\r\nhello 合同 world\r\n合同 again\r\n");
  tree.write("b.txt", "nothing here");
  WindowDriver d;
  auto* preview = d.child<HitPreview>("hitPreview");
  ASSERT_NE(d.child<QSplitter>("gridSplitter"), nullptr);
  search(d, tree, QString::fromUtf8("合同"));
  ASSERT_EQ(d.grid().totalRows(), 1);
  EXPECT_FALSE(preview->isVisible());

  ASSERT_TRUE(chooseRow(d, "a.txt"));
  EXPECT_TRUE(preview->isVisible());
  ASSERT_TRUE(waitForHits(preview));
  ASSERT_EQ(preview->listedHits(), 2);
  EXPECT_EQ(preview->statusText(), QString::fromUtf8("命中 2 处"));
  const QAbstractItemModel* model = preview->list()->model();
  EXPECT_EQ(model->index(0, 0).data().toString(), QString::fromUtf8("第 2 行: hello 合同 world"));
  EXPECT_EQ(model->index(0, 0).data(HitListModel::kHitStartRole).toInt(), 6);
  EXPECT_EQ(model->index(1, 0).data(HitListModel::kPlaceRole).toString(),
            QString::fromUtf8("第 3 行"));

  // A double-click on a hit opens the file, as the grid does.
  QStringList opened;
  setFileOpener([&](const QString& path) { opened.append(path); });
  QListView* list = preview->list();
  const QRect second = list->visualRect(model->index(1, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
  setFileOpener({});
  EXPECT_EQ(opened, QStringList{tree.file("a.txt")});

  // A new search hides the pane until a row is chosen again.
  search(d, tree, QString::fromUtf8("合同"));
  EXPECT_FALSE(preview->isVisible());
}

// The pane never shows the hits of a file that is no longer in the grid.
TEST(HitPreview, RemovingTheChosenRowLeavesNoStalePreview) {
  FixtureTree tree;
  tree.write("a.txt", "合同");
  WindowDriver d;
  auto* preview = d.child<HitPreview>("hitPreview");
  search(d, tree, QString::fromUtf8("合同"));
  for (int i = 2; i <= 100; ++i)
    d.grid().appendRow(
        {QString::number(i), QString("/none/%1.txt").arg(i), "1 B", "2024/1/1", "2024/1/1"});
  d.grid().flush();
  ASSERT_TRUE(chooseRow(d, "a.txt"));
  ASSERT_TRUE(waitForHits(preview));
  // Every other row, the chosen one among them: many separate runs at once.
  std::vector<int> rows;
  for (int r = 0; r < 100; r += 2) rows.push_back(r);
  d.grid().removeRows(rows);
  EXPECT_FALSE(preview->isVisible() && preview->path().ends_with("a.txt"))
      << "the preview still shows the removed file";
}

TEST(HitPreview, LargeFileShowsTheFirstThousandAndHowManyMore) {
  FixtureTree tree;
  QByteArray big;
  for (int i = 0; i < 100000; ++i)
    big += "2024-06-11 12:00:00 ERROR disk " + QByteArray::number(i) + "\n";
  tree.write("big.log.txt", big);
  tree.write("small.txt", "one ERROR here\n");
  WindowDriver d;
  auto* preview = d.child<HitPreview>("hitPreview");
  search(d, tree, "ERROR");
  ASSERT_EQ(d.grid().totalRows(), 2);

  // Chosen and left at once: the search of the large file is replaced.
  ASSERT_TRUE(chooseRow(d, "big.log.txt"));
  ASSERT_TRUE(chooseRow(d, "small.txt"));
  ASSERT_TRUE(waitForHits(preview));
  EXPECT_EQ(preview->listedHits(), 1);
  EXPECT_TRUE(preview->path().ends_with("small.txt"));

  ASSERT_TRUE(chooseRow(d, "big.log.txt"));
  ASSERT_TRUE(waitForHits(preview));
  EXPECT_EQ(preview->listedHits(), 1000);
  EXPECT_EQ(preview->statusText(), QString::fromUtf8("命中 1000 处，另有 99000 处未列出"));
  EXPECT_EQ(preview->list()->model()->index(999, 0).data(HitListModel::kPlaceRole).toString(),
            QString::fromUtf8("第 1000 行"));
}

}  // namespace
}  // namespace lorvane::testing
