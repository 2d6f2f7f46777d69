// The result grid as something to act on: sorting by a column, rows that arrive while
// it is sorted, the context menu, keys, and dragging files out.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTableView>
#include <algorithm>

#include "core/grid_text.h"
#include "core/my_thread.h"
#include "ui/desktop_open.h"
#include "ui/list_files.h"
#include "ui/result_view.h"
#include "window_driver.h"

namespace lorvane::testing {
namespace {

// Found order: 1 to 4.
const ResultCells kRows[] = {
    {"1", "/d/file10.txt", "2.00 M", "2024/3/5 9:00:00", "2024/1/2"},
    {"2", "/d/File1.txt", "512 B", "2023/12/1", "2024/1/1 0:00:01"},
    {"3", "/d/file2.txt", "1.50 K", "2024/3/5", "not a date"},
    {"4", "/d/a.txt", "1.00 K", "2024/3/5 9:00:00", "2023/5/6"},
};

ResultView* view(const WindowDriver& d) {
  return d.window->findChild<ResultView*>("sg1");
}

void fill(WindowDriver& d) {
  for (const ResultCells& r : kRows) d.grid().appendRow(r);
  d.grid().flush();
}

// The found numbers of the rows as shown.
std::vector<int> shownIds(const WindowDriver& d) {
  std::vector<int> ids;
  for (int r = 0; r < d.grid().rowCount(); ++r) ids.push_back(d.cell(r, kColumnId).toInt());
  return ids;
}

void clickHeader(ResultView* v, int column) {
  QHeaderView* h = v->horizontalHeader();
  const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
  QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
}

void selectRows(ResultView* v, std::initializer_list<int> rows) {
  v->clearSelection();
  for (int r : rows)
    v->selectionModel()->select(v->model()->index(r, 0),
                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

TEST(ResultGrid, HeaderClicksSortByValueAndTheIdColumnRestoresTheFoundOrder) {
  WindowDriver d;
  fill(d);
  ResultView* v = view(d);
  struct Case {
    int column;
    std::vector<int> ascending, descending;
  };
  const Case cases[] = {
      // File names as a file manager sorts them: letters before case, numbers by value.
      {kColumnFileName, {4, 2, 3, 1}, {1, 3, 2, 4}},
      {kColumnFileSize, {2, 4, 3, 1}, {1, 3, 4, 2}},
      // Equal times keep the found order, in both directions.
      {kColumnLastWrite, {2, 3, 1, 4}, {1, 4, 3, 2}},
      // A cell that is no date sorts before every date.
      {kColumnCreate, {3, 4, 2, 1}, {1, 2, 4, 3}},
      {kColumnId, {1, 2, 3, 4}, {4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    clickHeader(v, c.column);
    EXPECT_EQ(shownIds(d), c.ascending) << "column " << c.column;
    clickHeader(v, c.column);
    EXPECT_EQ(shownIds(d), c.descending) << "column " << c.column << ", second click";
  }
  // From any sort, one click on the ID column gives the found order back.
  clickHeader(v, kColumnFileSize);
  clickHeader(v, kColumnId);
  EXPECT_EQ(shownIds(d), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(d.grid().inFoundOrder());
}

// Checked against a plain reference: all rows sorted at once by their byte counts.
TEST(ResultGrid, RowsArrivingWhileSortedTakeTheirSortedPlace) {
  WindowDriver d;
  ResultView* v = view(d);
  clickHeader(v, kColumnFileSize);
  clickHeader(v, kColumnFileSize);  // largest first
  QRandomGenerator random(20240305);
  std::vector<std::pair<std::int64_t, int>> reference;  // bytes, found number
  int number = 0;
  QString followed;
  for (int batch = 0; batch < 40; ++batch) {
    const int count = batch % 7 == 0 ? 1 : static_cast<int>(random.bounded(1, 150));
    for (int k = 0; k < count; ++k) {
      // Few distinct sizes, so that many rows tie.
      const std::int64_t bytes = static_cast<std::int64_t>(random.bounded(0, 40)) * 700;
      ++number;
      d.grid().appendRow({QString::number(number), QString("/f/%1.txt").arg(number),
                          QString::fromStdString(sizetostr(bytes)), "2024/1/1", "2024/1/1"});
      reference.emplace_back(strtosize(sizetostr(bytes)), number);
    }
    d.grid().flush();
    if (batch == 10) {
      // A selected row stays selected wherever later rows push it.
      selectRows(v, {5});
      followed = d.cell(5, kColumnFileName);
    }
  }
  std::stable_sort(reference.begin(), reference.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  ASSERT_EQ(d.grid().rowCount(), static_cast<int>(reference.size()));
  std::vector<int> expected;
  for (const auto& [bytes, found] : reference) expected.push_back(found);
  EXPECT_EQ(shownIds(d), expected);
  const QModelIndexList selected = v->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(d.cell(selected[0].row(), kColumnFileName), followed);
}

TEST(ResultGrid, SavingAndListModeTakeTheRowsInTheShownOrder) {
  FixtureTree tree;
  for (const char* name : {"b.txt", "c.txt", "a.txt"}) tree.write(name, "合同");
  WindowDriver d;
  d.setFindText(QString::fromUtf8("合同"));
  d.setEdit("pathedit", tree.path());
  d.tick("cb51");
  d.pressRun();
  ASSERT_TRUE(d.waitIdle());
  ASSERT_EQ(d.grid().rowCount(), 3);
  ResultView* v = view(d);
  clickHeader(v, kColumnFileName);
  clickHeader(v, kColumnFileName);  // c, b, a
  const QStringList shown = {tree.file("c.txt"), tree.file("b.txt"), tree.file("a.txt")};
  for (int r = 0; r < 3; ++r) ASSERT_EQ(d.cell(r, kColumnFileName), shown[r]);

  const QString list = tree.file("list.TXT");
  savegrid(d.grid(), list);
  QFile f(list);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  for (int r = 0; r < 3; ++r)
    EXPECT_TRUE(lines[r].startsWith(QString("%1,%2,").arg(r + 1).arg(shown[r])))
        << lines[r].toStdString();

  d.tick("onlylist");
  d.pressRun();
  ASSERT_EQ(fileList().size(), 3u);
  for (int r = 0; r < 3; ++r)
    EXPECT_EQ(fileList()[static_cast<std::size_t>(r)].name, shown[r].toStdString());
  ASSERT_TRUE(d.waitIdle());
  EXPECT_EQ(d.grid().rowCount(), 3);
}

// Opens the context menu as a right-click on a row (or below the rows) does.
QMenu* openMenu(ResultView* v, int row) {
  const QPoint at = row >= 0 ? v->visualRect(v->model()->index(row, kColumnFileName)).center()
                             : QPoint(10, v->viewport()->height() - 5);
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, v->viewport()->mapToGlobal(at));
  QApplication::sendEvent(v->viewport(), &event);
  QMenu* menu = nullptr;
  for (QMenu* m : v->findChildren<QMenu*>("resultMenu"))
    if (m->isVisible()) menu = m;
  EXPECT_NE(menu, nullptr) << "no context menu";
  return menu;
}

QAction* action(QMenu* menu, const char* text) {
  for (QAction* a : menu->actions())
    if (a->text() == QString::fromUtf8(text)) return a;
  ADD_FAILURE() << "no menu entry " << text;
  return nullptr;
}

// Triggers one entry and closes the menu, as a click on the entry does.
void choose(QMenu* menu, const char* text) {
  if (QAction* a = action(menu, text)) a->trigger();
  menu->close();
  QApplication::processEvents();
}

class Openers {
 public:
  Openers() {
    setFileOpener([this](const QString& p) { opened.append(p); });
    setFolderOpener([this](const QString& p) { shown.append(p); });
  }
  ~Openers() {
    setFileOpener({});
    setFolderOpener({});
  }
  QStringList opened, shown;
};

TEST(ResultGrid, ContextMenuOpensCopiesAndRemoves) {
  Openers openers;
  WindowDriver d;
  fill(d);
  ResultView* v = view(d);

  QMenu* menu = openMenu(v, 2);
  ASSERT_NE(menu, nullptr);
  QStringList texts;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) texts.append(a->text());
  EXPECT_EQ(texts, (QStringList{QString::fromUtf8("打开"), QString::fromUtf8("打开所在文件夹"),
                                QString::fromUtf8("复制路径"), QString::fromUtf8("复制全部路径"),
                                QString::fromUtf8("从列表中移除")}));
  choose(menu, "打开");
  EXPECT_EQ(openers.opened, QStringList{"/d/file2.txt"});
  choose(openMenu(v, 1), "打开所在文件夹");
  EXPECT_EQ(openers.shown, QStringList{"/d/File1.txt"});

  // A right-click on a row outside the selection selects that row alone; inside the
  // selection it keeps the selection.
  selectRows(v, {0, 3});
  menu = openMenu(v, 3);
  EXPECT_EQ(v->selectionModel()->selectedRows().size(), 2);
  choose(menu, "复制路径");
  EXPECT_EQ(QApplication::clipboard()->text(), "/d/file10.txt\n/d/a.txt");
  menu = openMenu(v, 1);
  EXPECT_EQ(v->selectionModel()->selectedRows().size(), 1);
  choose(menu, "复制全部路径");
  EXPECT_EQ(QApplication::clipboard()->text(),
            "/d/file10.txt\n/d/File1.txt\n/d/file2.txt\n/d/a.txt");

  // Removing renumbers the rows left in their found order.
  selectRows(v, {0, 2});
  choose(openMenu(v, 0), "从列表中移除");
  ASSERT_EQ(d.grid().rowCount(), 2);
  EXPECT_EQ(d.cell(0, kColumnFileName), "/d/File1.txt");
  EXPECT_EQ(d.cell(1, kColumnFileName), "/d/a.txt");
  EXPECT_EQ(shownIds(d), (std::vector<int>{1, 2}));

  // Below the last row only the whole list can be copied.
  menu = openMenu(v, -1);
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(action(menu, "打开")->isEnabled());
  EXPECT_FALSE(action(menu, "从列表中移除")->isEnabled());
  EXPECT_TRUE(action(menu, "复制全部路径")->isEnabled());
  menu->close();
}

TEST(ResultGrid, RemovingWhileSortedKeepsTheSortAndTheNumbering) {
  WindowDriver d;
  fill(d);
  ResultView* v = view(d);
  clickHeader(v, kColumnFileSize);  // 2, 4, 3, 1
  selectRows(v, {1});               // found row 4
  v->removeSelectedRows();
  // The rows keep their places; the found numbers close the gap.
  EXPECT_EQ(shownIds(d), (std::vector<int>{2, 3, 1}));
  d.grid().appendRow({"4", "/d/mid.txt", "1.20 K", "2024/1/1", "2024/1/1"});
  d.grid().flush();
  EXPECT_EQ(shownIds(d), (std::vector<int>{2, 4, 3, 1}));
  clickHeader(v, kColumnId);
  EXPECT_EQ(d.cell(3, kColumnFileName), "/d/mid.txt");
}

// Rows scattered over the list (many separate runs) against a plain reference: the
// shown order without the removed rows, renumbered in the found order.
TEST(ResultGrid, RemovingScatteredRowsKeepsTheRestInPlace) {
  WindowDriver d;
  ResultView* v = view(d);
  for (int i = 1; i <= 300; ++i)
    d.grid().appendRow({QString::number(i), QString("/s/%1.txt").arg(i),
                        QString::fromStdString(sizetostr((i * 7919) % 1000)), "2024/1/1",
                        "2024/1/1"});
  d.grid().flush();
  clickHeader(v, kColumnFileSize);
  QStringList expected;
  v->clearSelection();
  for (int r = 0; r < d.grid().rowCount(); ++r) {
    if (r % 3 == 1)
      v->selectionModel()->select(d.grid().index(r, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    else
      expected.append(d.cell(r, kColumnFileName));
  }
  v->removeSelectedRows();
  QStringList shown;
  for (int r = 0; r < d.grid().rowCount(); ++r) shown.append(d.cell(r, kColumnFileName));
  EXPECT_EQ(shown, expected);
  clickHeader(v, kColumnId);
  for (int r = 0; r < d.grid().rowCount(); ++r)
    ASSERT_EQ(d.cell(r, kColumnId), QString::number(r + 1)) << "row " << r;
  // The found order of the rows left: their old numbers ascend.
  for (int r = 1; r < d.grid().rowCount(); ++r)
    ASSERT_LT(d.cell(r - 1, kColumnFileName).mid(3).chopped(4).toInt(),
              d.cell(r, kColumnFileName).mid(3).chopped(4).toInt());
}

TEST(ResultGrid, EnterOpensCtrlCCopiesDeleteRemoves) {
  Openers openers;
  WindowDriver d;
  fill(d);
  ResultView* v = view(d);
  // Enter opens, also on the creation-time cell that typing would edit.
  for (int column : {kColumnFileName, kColumnCreate}) {
    v->setCurrentIndex(v->model()->index(1, column));
    QTest::keyClick(v, Qt::Key_Return);
  }
  EXPECT_EQ(openers.opened, (QStringList{"/d/File1.txt", "/d/File1.txt"}));
  for (QLineEdit* editor : v->findChildren<QLineEdit*>())
    EXPECT_FALSE(editor->isVisible()) << "Enter started an edit";

  selectRows(v, {1, 2});
  QTest::keyClick(v, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "/d/File1.txt\n/d/file2.txt");
  QTest::keyClick(v, Qt::Key_Delete);
  EXPECT_EQ(shownIds(d), (std::vector<int>{1, 2}));
  EXPECT_EQ(d.cell(1, kColumnFileName), "/d/a.txt");
}

TEST(ResultGrid, SelectedRowsDragOutAsFileUrls) {
  WindowDriver d;
  fill(d);
  // A name that is not UTF-8 keeps its bytes in the URL.
  const QString notUtf8 = QString::fromStdU16String(pathToGridText("/d/caf\xE9 1.txt"));
  d.grid().appendRow({"5", notUtf8, "1 B", "2024/1/1", "2024/1/1"});
  d.grid().flush();
  ResultView* v = view(d);
  EXPECT_TRUE(v->dragEnabled());
  EXPECT_TRUE(d.grid().flags(d.grid().index(0, 0)) & Qt::ItemIsDragEnabled);
  EXPECT_TRUE(d.grid().mimeTypes().contains("text/uri-list"));
  selectRows(v, {4, 0, 2});
  std::unique_ptr<QMimeData> mime(d.grid().mimeData(v->selectionModel()->selectedIndexes()));
  ASSERT_NE(mime, nullptr);
  const QList<QUrl> urls = mime->urls();
  ASSERT_EQ(urls.size(), 3) << "one URL per row, not per cell";
  EXPECT_EQ(urls[0], QUrl::fromLocalFile("/d/file10.txt"));
  EXPECT_EQ(urls[1], QUrl::fromLocalFile("/d/file2.txt"));
  EXPECT_EQ(urls[2].toEncoded(), QByteArray("file:///d/caf%E9%201.txt"));
  EXPECT_TRUE(mime->text().startsWith("/d/file10.txt\n/d/file2.txt\n"));
}

}  // namespace
}  // namespace lorvane::testing
