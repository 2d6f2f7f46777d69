// Long paths keep their file names in sight in both windows (cut in the middle, the
// whole path in the tooltip); the grid sorts by the file name alone from its header's
// menu; Ctrl+Z brings removed rows back; each failure kind is explained in Chinese
// beside the reader's own reason; the failure button shows the entries during a run.
#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QToolButton>

#include "core/my_thread.h"
#include "matchers/failure_kind.h"
#include "matchers/failure_log.h"
#include "ui/failure_explanations.h"
#include "ui/failure_window.h"
#include "ui/path_delegate.h"
#include "ui/result_view.h"
#include "window_driver.h"

namespace lorvane::testing {
namespace {

QString u8(const char* s) {
  return QString::fromUtf8(s);
}

// Qt declares initStyleOption protected in its delegates; the first using makes it public so that
// a test can call it without painting a view. The second inherits the constructors.
class OpenPathDelegate : public PathDelegate {
 public:
  using PathDelegate::initStyleOption;
  using PathDelegate::PathDelegate;
};

TEST(Paths, LongPathsAreCutInTheMiddleWithTheWholePathAsTooltip) {
  WindowDriver d;
  // The repeated folder name has 22 characters, so the path has 5 + 12 * 22 + 7 = 276, far more
  // than the 550 pixels used below can show.
  const QString path = "/srv/" + QString("very-long-folder-name/").repeated(12) + u8("报告.docx");
  d.grid().appendRow({"1", path, "1 B", "2024/1/1", "2024/1/1"});
  d.grid().flush();
  auto* sg1 = d.child<ResultView>("sg1");
  EXPECT_NE(qobject_cast<PathDelegate*>(sg1->itemDelegateForColumn(kColumnFileName)), nullptr);
  const QModelIndex cell = d.grid().index(0, kColumnFileName);
  EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), path);
  OpenPathDelegate delegate;
  QStyleOptionViewItem option;
  delegate.initStyleOption(&option, cell);
  // A cut in the middle keeps both ends of the text; a cut on the right would lose the file name,
  // which stands last.
  EXPECT_EQ(option.textElideMode, Qt::ElideMiddle);
  // Wrapped text would spread over several lines of the cell instead of being cut on one.
  EXPECT_FALSE(option.features & QStyleOptionViewItem::WrapText);
  // The file name survives the cut to the column's width.
  const QString shown = option.fontMetrics.elidedText(path, option.textElideMode, 550);
  EXPECT_TRUE(shown.endsWith(u8("报告.docx"))) << shown.toStdString();

  failureLog().clear();
  // The entry's text is three fields parted by "|": the message, the reader's reason and the
  // file's path. The kind travels beside the text, not in it.
  failureLog().add(
      FailureEntry{u8("处理pdf文件失败。|Password required|").toStdString() + path.toStdString(),
                   FailureKind::kEncrypted});
  d.window->seeErrorClick();
  Terrorform* f = d.window->failureWindow();
  ASSERT_TRUE(f->isVisible());
  EXPECT_NE(qobject_cast<PathDelegate*>(f->grid()->itemDelegateForColumn(kFailureFile)), nullptr);
  f->close();
  failureLog().clear();
}

TEST(Paths, TheHeaderMenuSortsByTheFileNameAlone) {
  WindowDriver d;
  // By name the order is a, b, z; by whole path it is /a, /m, /z, exactly the reverse. An
  // ascending sort on the wrong key therefore cannot pass.
  for (const char* p : {"/z/a.txt", "/a/z.txt", "/m/b.txt"})
    d.grid().appendRow(
        {QString::number(d.grid().totalRows() + 1), p, "1 B", "2024/1/1", "2024/1/1"});
  d.grid().flush();
  auto* sg1 = d.child<ResultView>("sg1");
  // The menu is never shown: its actions are triggered by their position, so the order of the
  // entries matters here. The test owns the menu and deletes it at the end.
  QMenu* menu = sg1->headerMenu(QPoint());
  ASSERT_GE(menu->actions().size(), 3);
  EXPECT_EQ(menu->actions()[0]->text(), u8("按文件名排序"));
  menu->actions()[0]->trigger();
  EXPECT_EQ(d.cell(0, kColumnFileName), "/z/a.txt");
  EXPECT_EQ(d.cell(1, kColumnFileName), "/m/b.txt");
  EXPECT_EQ(d.cell(2, kColumnFileName), "/a/z.txt");
  EXPECT_EQ(sg1->horizontalHeader()->sortIndicatorSection(), kColumnFileName);
  menu->actions()[1]->trigger();  // descending
  EXPECT_EQ(d.cell(0, kColumnFileName), "/a/z.txt");
  menu->actions()[2]->trigger();  // the whole path again
  EXPECT_EQ(d.cell(0, kColumnFileName), "/a/z.txt");
  EXPECT_EQ(d.cell(1, kColumnFileName), "/m/b.txt");
  EXPECT_EQ(d.cell(2, kColumnFileName), "/z/a.txt");
  delete menu;
}

TEST(Paths, CtrlZBringsRemovedRowsBack) {
  WindowDriver d;
  for (const char* p : {"/a.txt", "/b.txt", "/c.txt"})
    d.grid().appendRow(
        {QString::number(d.grid().totalRows() + 1), p, "1 B", "2024/1/1", "2024/1/1"});
  d.grid().flush();
  auto* sg1 = d.child<ResultView>("sg1");
  sg1->setFocus();
  sg1->selectRow(1);
  // The key acts on the selected row, /b.txt. /c.txt then moves up from row 2 to row 1, and its
  // number must change from 3 to 2.
  QTest::keyClick(sg1, Qt::Key_Delete);
  ASSERT_EQ(d.grid().totalRows(), 2);
  EXPECT_EQ(d.cell(1, kColumnId), "2") << "the rows left are numbered afresh";
  QTest::keyClick(sg1, Qt::Key_Z, Qt::ControlModifier);
  ASSERT_EQ(d.grid().totalRows(), 3);
  // The row returns to its old place between the other two, and the numbers run 1, 2, 3 again.
  EXPECT_EQ(d.cell(1, kColumnFileName), "/b.txt");
  EXPECT_EQ(d.cell(1, kColumnId), "2");
  EXPECT_EQ(d.cell(2, kColumnId), "3");
  // Nothing is left to undo, so a second Ctrl+Z must not insert /b.txt twice.
  QTest::keyClick(sg1, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(d.grid().totalRows(), 3) << "one removal, one undo";
}

TEST(Failures, EachKindIsExplainedBesideTheReadersReason) {
  // Going through kFailureKinds means that a kind listed there without an explanation fails here,
  // with its name in the message.
  for (FailureKind kind : kFailureKinds)
    EXPECT_FALSE(failureExplanation(kind).isEmpty()) << failureKindName(kind);
  EXPECT_TRUE(failureExplanation(FailureKind::kEncrypted).startsWith(u8("加密: 文件有密码保护")));
  WindowDriver d;
  failureLog().clear();
  failureLog().add(FailureEntry{"处理pdf文件失败。|Password required or incorrect password|/x.pdf",
                                FailureKind::kEncrypted});
  d.window->seeErrorClick();
  Terrorform* f = d.window->failureWindow();
  ASSERT_TRUE(f->isVisible());
  QAbstractItemModel* rows = f->grid()->model();
  const QModelIndex reason = rows->index(0, kFailureReason);
  EXPECT_EQ(reason.data().toString(), "Password required or incorrect password")
      << "the reader's reason stays as it is";
  // The tooltip is the reason, an empty line, then the explanation. Both ends are checked, as the
  // cell itself shows the reason alone.
  const QString tip = reason.data(Qt::ToolTipRole).toString();
  EXPECT_TRUE(tip.startsWith("Password required or incorrect password\n\n")) << tip.toStdString();
  EXPECT_TRUE(tip.endsWith(failureExplanation(FailureKind::kEncrypted)));
  EXPECT_EQ(rows->index(0, kFailureKind).data(Qt::ToolTipRole).toString(),
            failureExplanation(FailureKind::kEncrypted));
  f->close();
  failureLog().clear();
}

TEST(Failures, TheFailureButtonShowsTheEntriesDuringARun) {
  FixtureTree tree;
  for (int i = 0; i < 20; ++i) tree.write(QString("f%1.txt").arg(i), "x");
  WindowDriver d;
  d.setEdit("pathedit", tree.path());
  d.tick("cb51");
  d.setFindText("x");
  d.pressRun();
  ASSERT_TRUE(d.window->isRunning());
  auto* button = d.child<QToolButton>("seeError");
  EXPECT_TRUE(button->isEnabled());
  // The entry is added by hand, so the single row expected below does not depend on a file of the
  // run failing.
  failureLog().add("A|B|/so-far.doc");
  button->click();
  Terrorform* f = d.window->failureWindow();
  ASSERT_TRUE(f->isVisible()) << "the failure window did not open during the run";
  EXPECT_EQ(f->grid()->model()->rowCount(), 1);
  f->close();
  // The run is left to end before the log is emptied and the driver and the folder go out of
  // scope.
  ASSERT_TRUE(d.waitIdle());
  failureLog().clear();
}

}  // namespace
}  // namespace lorvane::testing
