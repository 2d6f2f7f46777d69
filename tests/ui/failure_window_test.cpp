/*
 * Drives the window that lists failed files, from the log entry to the text on screen, the
 * clipboard and the saved file. The window tests fill failureLog(), open the form through the main
 * window, and then read it in two ways: form.model() holds the entries in log order, while the
 * grid's own model shows them sorted and filtered. The log and the file and folder openers outlive
 * a single test, so tests clear the log before filling it and put the openers back when done.
 */
#include "ui/failure_window.h"

#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "core/grid_text.h"
#include "matchers/failure_log.h"
#include "modal_helper.h"
#include "ui/desktop_open.h"
#include "window_driver.h"

namespace lorvane::testing {
namespace {

// Reads the form's model, where the row is the entry's place in the log, whatever the grid sorts
// or hides; shownCell reads what the grid shows.
QString cell(const Terrorform& f, int row, int column) {
  return f.model()->index(row, column).data().toString();
}

// The log is shared between tests, so it is emptied first; the click must then leave a message and
// keep the window hidden.
TEST(FailureWindow, EmptyLogGivesAMessageInsteadOfTheWindow) {
  failureLog().clear();
  WindowDriver d;
  d.child<QToolButton>("seeError")->click();
  EXPECT_EQ(d.takeMessage(), QString::fromUtf8("恭喜你，上次操作全部成功，没有失败记录"));
  EXPECT_FALSE(d.window->failureWindow()->isVisible());
}

TEST(FailureWindow, EntriesAreSplitIntoTheirColumns) {
  struct Case {
    QString entry;
    std::array<QString, 3> parts;
  };
  // The first "|" ends the message and, with three or more parts, the last one starts the file;
  // what lies between is the reason. So "M|part one|part two|/r.xls" keeps "part one|part two"
  // together, "A|B" leaves the file empty, and quotes around a whole reason are dropped.
  const Case cases[] = {
      {"A|B|/x.doc", {"A", "B", "/x.doc"}},
      {QString::fromUtf8("处理文本失败。|读取失败|/a/b.txt"),
       {QString::fromUtf8("处理文本失败。"), QString::fromUtf8("读取失败"), "/a/b.txt"}},
      // The one entry without "|" fills only the message.
      {QString::fromUtf8("创建Word对象失败。reason\r\n/d.doc"),
       {QString::fromUtf8("创建Word对象失败。reason\r\n/d.doc"), "", ""}},
      {"A|B", {"A", "B", ""}},
      {"A||/p", {"A", "", "/p"}},
      {"M|\"quoted | reason\"|/q", {"M", "quoted | reason", "/q"}},
      // A reason holding "|": the file is still the last part.
      {"M|part one|part two|/r.xls", {"M", "part one|part two", "/r.xls"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(splitFailureEntry(c.entry), c.parts) << c.entry.toStdString();
}

TEST(FailureWindow, ShowsTheLogAndOpensAListedFile) {
  QStringList opened;
  // Records the path instead of starting a program. The lambda refers to the local list, so the
  // opener has to be reset before the test returns.
  setFileOpener([&](const QString& path) { opened.append(path); });
  WindowDriver d;
  Terrorform& form = *d.window->failureWindow();
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("错误记录"));
  EXPECT_EQ(form.size(), QSize(800, 500));
  const char* headers[] = {"序号", "类型", "消息", "失败原因", "失败的文件"};
  for (int c = 0; c < 5; ++c)
    EXPECT_EQ(form.model()->headerData(c, Qt::Horizontal).toString(),
              QString::fromUtf8(headers[c]));
  // The reason column is the widest of the first four; the file column takes the rest.
  EXPECT_EQ(form.grid()->columnWidth(0), 40);
  EXPECT_GT(form.grid()->columnWidth(3), form.grid()->columnWidth(2));

  failureLog().clear();
  failureLog().add("A|B|/x.doc");
  failureLog().add("whole text");
  // The same form is shown twice with an unchanged log: the second showing must again have two
  // rows, not four, and must open the file once more.
  for (int showing = 0; showing < 2; ++showing) {
    d.child<QToolButton>("seeError")->click();
    ASSERT_TRUE(form.isVisible());
    // The click has returned while the modal window is still up, so showing it does not block the
    // caller.
    EXPECT_TRUE(form.isModal());
    // ... up to the window's edge, never past it (a path is cut in the middle instead).
    int widths = 0;
    for (int c = 0; c < 5; ++c) widths += form.grid()->columnWidth(c);
    EXPECT_LE(widths, form.grid()->viewport()->width());
    EXPECT_GE(form.grid()->columnWidth(4), 160);
    ASSERT_EQ(form.model()->rowCount(), 2);
    EXPECT_EQ(cell(form, 0, 0), "1");
    EXPECT_EQ(cell(form, 0, 2), "A");
    EXPECT_EQ(cell(form, 0, 3), "B");
    EXPECT_EQ(cell(form, 0, 4), "/x.doc");
    EXPECT_EQ(cell(form, 1, 0), "2");
    EXPECT_EQ(cell(form, 1, 2), "whole text");
    EXPECT_EQ(cell(form, 1, 4), "");
    // The double click lands on the kind column, not on the file, and still opens the file of that
    // row. The position comes from an index of the grid's model, the one the view lays out.
    const QRect r = form.grid()->visualRect(form.grid()->model()->index(0, 1));
    QTest::mouseClick(form.grid()->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(form.grid()->viewport(), Qt::LeftButton, {}, r.center());
    form.findChild<QPushButton*>("Button1")->click();
    EXPECT_FALSE(form.isVisible());
  }
  EXPECT_EQ(opened, (QStringList{"/x.doc", "/x.doc"}));

  // Every showing writes every cell afresh.
  failureLog().clear();
  // One entry without "|" replaces two; the reason and file cells of row 0 held "B" and "/x.doc"
  // before and must now be empty.
  failureLog().add("only a message");
  d.child<QToolButton>("seeError")->click();
  ASSERT_EQ(form.model()->rowCount(), 1);
  EXPECT_EQ(cell(form, 0, 2), "only a message");
  EXPECT_EQ(cell(form, 0, 3), "");
  EXPECT_EQ(cell(form, 0, 4), "");
  form.close();
  setFileOpener({});
  failureLog().clear();
}

// Reads through the grid's model, so row 0 is the topmost row after sorting and filtering.
QString shownCell(const Terrorform& f, int row, int column) {
  return f.grid()->model()->index(row, column).data().toString();
}

// Clicks the middle of the header section, away from the edges where a press would start a resize.
// A section at x 40 that is 100 wide is clicked at x 90.
void clickHeader(QTableView* grid, int column) {
  QHeaderView* h = grid->horizontalHeader();
  QTest::mouseClick(
      h->viewport(), Qt::LeftButton, {},
      QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
}

// The reason column was 120 px, cut off after two lines, in a window of fixed size.
TEST(FailureWindow, WholeReasonsShownSortedCopiedAndSaved) {
  // Long enough to wrap, in two scripts, and with commas in it, which is why the copied and saved
  // lines below have it in quotes.
  const QString longReason = QString::fromUtf8(
      "Error on reading record # 1, 002F: the record is longer than the stream that holds "
      "it, so the workbook cannot be read any further; 读取工作簿时记录长度超出了数据流的末尾，"
      "文件可能已损坏或被截断");
  failureLog().clear();
  failureLog().add(
      QString::fromUtf8("处理表格失败。|%1|/b/file.xls").arg(longReason).toStdString());
  failureLog().add("Zeta|short|/a/x.doc");
  failureLog().add("Mid||/c/y.pdf");
  WindowDriver d;
  Terrorform& form = *d.window->failureWindow();
  QTableView* grid = form.grid();
  d.child<QToolButton>("seeError")->click();
  ASSERT_TRUE(form.isVisible());

  // Rows grow to hold their wrapped text; the cell's tooltip is the whole text, then
  // what the entry's kind means.
  EXPECT_GT(grid->rowHeight(0), 2 * grid->rowHeight(1)) << "the long reason is not wrapped whole";
  EXPECT_TRUE(grid->model()->index(0, 3).data(Qt::ToolTipRole).toString().startsWith(longReason));
  // A window that can be made larger.
  EXPECT_LT(form.minimumWidth(), 800);
  EXPECT_GT(form.maximumWidth(), 800);
  form.resize(1000, 700);
  EXPECT_EQ(form.size(), QSize(1000, 700));

  // Any column sorts; the number column gives the log order back.
  clickHeader(grid, 3);
  // Sorted by reason, the empty one of entry 3 comes first, then "Error on…" of entry 1, then
  // "short" of entry 2.
  EXPECT_EQ(shownCell(form, 0, 0), "3");
  EXPECT_EQ(shownCell(form, 1, 0), "1");
  EXPECT_EQ(shownCell(form, 2, 0), "2");
  clickHeader(grid, 2);
  clickHeader(grid, 2);  // messages downwards
  auto rowOf = [&](const QString& message) {
    for (int r = 0; r < 3; ++r)
      if (shownCell(form, r, 2) == message) return r;
    return -1;
  };
  // Only the two Latin messages are compared, so the test does not depend on where the collation
  // puts the Chinese one.
  EXPECT_LT(rowOf("Zeta"), rowOf("Mid"));
  clickHeader(grid, 0);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(shownCell(form, r, 0), QString::number(r + 1));

  // Copied and saved in the result list format, the rows in the order shown.
  clickHeader(grid, 4);  // /a, /b, /c
  // Zeta is entry 2 in the log but stands first when sorted by file, so its line begins with 1:
  // the number is the place in the output, not the log number.
  const QString lineA = "1,Zeta,short,/a/x.doc";
  const QString lineB = QString::fromUtf8("2,处理表格失败。,\"%1\",/b/file.xls").arg(longReason);
  const QString lineC = "3,Mid,,/c/y.pdf";
  // Select adds to the selection without clearing it, so both calls together leave shown rows 1
  // and 2 selected, each over its whole width.
  grid->selectionModel()->select(grid->model()->index(1, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  grid->selectionModel()->select(grid->model()->index(2, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
  // Numbered afresh in the order copied, as a saved list is.
  EXPECT_EQ(
      QApplication::clipboard()->text(),
      QString::fromUtf8("1,处理表格失败。,\"%1\",/b/file.xls\n2,Mid,,/c/y.pdf").arg(longReason));
  // Two rows are still selected here, yet all three are copied.
  form.copyAllRows();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringList({lineA, lineB, lineC}).join('\n'));

  FixtureTree dir;
  const QString target = dir.file("failures.TXT");
  QString proposed;
  answerModal<QFileDialog>([&] { form.findChild<QPushButton*>("saveRows")->click(); },
                           [&](QFileDialog* dialog) {
                             // The proposed name has to be read before typeFileName replaces it.
                             proposed = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
                             typeFileName(dialog, target);
                             // QFileDialog declares accept() protected while QDialog has it
                             // public; the call is virtual, so the file dialog's own version still
                             // runs.
                             static_cast<QDialog*>(dialog)->accept();
                           });
  EXPECT_EQ(proposed, QString::fromUtf8("错误记录.TXT"));
  QFile saved(target);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // The file ends each line with CR LF, the last one too, whereas the clipboard text has a bare LF
  // between lines and none at the end. Opening without the Text flag keeps the CRs visible.
  EXPECT_EQ(QString::fromUtf8(saved.readAll()),
            QStringList({lineA, lineB, lineC}).join("\r\n") + "\r\n");
  form.close();
  failureLog().clear();
}

// Each entry's kind is a column of its own, sorted like the others, and the kind
// choice shows only the entries of the kind chosen; lines copied keep their format.
TEST(FailureWindow, KindColumnAndKindFilter) {
  failureLog().clear();
  // The kind is passed along with the text here, so the kind column does not hang on the wording
  // of the reason.
  failureLog().add("A|password|/e1.docx", FailureKind::kEncrypted);
  failureLog().add("B|bad header|/d1.xls", FailureKind::kDamaged);
  failureLog().add("C|password|/e2.pdf", FailureKind::kEncrypted);
  failureLog().add("D|too slow|/t1.doc", FailureKind::kTimedOut);
  WindowDriver d;
  Terrorform& form = *d.window->failureWindow();
  QTableView* grid = form.grid();
  d.window->seeErrorClick();
  ASSERT_TRUE(form.isVisible());
  const char* kinds[] = {"加密", "损坏", "加密", "超时"};
  for (int r = 0; r < 4; ++r) EXPECT_EQ(cell(form, r, 1), QString::fromUtf8(kinds[r])) << r;

  QComboBox* choice = form.findChild<QComboBox*>("kindFilter");
  ASSERT_EQ(choice, form.kindChoice());
  // The first choice is for all kinds and eight kinds follow, each label with its number of
  // entries; a kind without entries stays listed with (0).
  ASSERT_EQ(choice->count(), 9);
  EXPECT_EQ(choice->itemText(0), QString::fromUtf8("全部类型"));
  EXPECT_EQ(choice->itemText(1), QString::fromUtf8("加密 (2)"));
  EXPECT_EQ(choice->itemText(2), QString::fromUtf8("损坏 (1)"));
  EXPECT_EQ(choice->itemText(3), QString::fromUtf8("不支持 (0)"));
  EXPECT_EQ(choice->itemText(5), QString::fromUtf8("超时 (1)"));
  EXPECT_EQ(choice->itemText(7), QString::fromUtf8("无文字层 (0)"));

  // Collects the number column as shown. Filtering keeps the log numbers, so the encrypted entries
  // appear as 1 and 3.
  auto shownNumbers = [&] {
    QStringList numbers;
    for (int r = 0; r < grid->model()->rowCount(); ++r) numbers.append(shownCell(form, r, 0));
    return numbers;
  };
  choice->setCurrentIndex(1);
  EXPECT_EQ(shownNumbers(), (QStringList{"1", "3"}));
  form.copyAllRows();
  // The copy holds only the filtered rows, renumbered 1 and 2, and leaves the kind column out.
  EXPECT_EQ(QApplication::clipboard()->text(), "1,A,password,/e1.docx\n2,C,password,/e2.pdf");
  choice->setCurrentIndex(3);
  // Choosing a kind with no entries empties the grid rather than falling back to the whole list.
  EXPECT_EQ(shownNumbers(), QStringList{});
  choice->setCurrentIndex(0);
  EXPECT_EQ(shownNumbers(), (QStringList{"1", "2", "3", "4"}));
  // Sorted by kind: the labels in their collation order, equal kinds together.
  clickHeader(grid, 1);
  QStringList shownKinds;
  for (int r = 0; r < 4; ++r) shownKinds.append(shownCell(form, r, 1));
  // With exactly two such rows, the first index plus one equals the last index only when they are
  // adjacent. Where the pair stands among the other labels is left to the collation.
  EXPECT_EQ(shownKinds.count(QString::fromUtf8("加密")), 2);
  EXPECT_EQ(shownKinds.indexOf(QString::fromUtf8("加密")) + 1,
            shownKinds.lastIndexOf(QString::fromUtf8("加密")));
  form.close();

  // The chosen kind stays chosen when the window is filled again; entries known only
  // by their text get the kind their text tells.
  choice->setCurrentIndex(1);
  const std::vector<std::string> texts = {"M|x|/a", "N|bad header|/b"};
  // Fills the form straight from texts, past the log and without kinds, while the form is closed
  // and the encrypted filter is set.
  form.fill(texts);
  EXPECT_EQ(choice->currentIndex(), 1);
  int encrypted = 0;
  for (int r = 0; r < 2; ++r) {
    // The expected kind comes from failureKindOfEntry itself, so this ties the column to that
    // function without fixing which kind a given text has.
    const FailureKind kind = failureKindOfEntry(texts[static_cast<std::size_t>(r)]);
    EXPECT_EQ(cell(form, r, 1), QString::fromUtf8(failureKindLabel(kind))) << r;
    encrypted += kind == FailureKind::kEncrypted;
  }
  // The filter still applies after filling, so the grid has only as many rows as there are
  // encrypted entries, while cell() above could read both.
  EXPECT_EQ(grid->model()->rowCount(), encrypted);
  failureLog().clear();
}

TEST(FailureWindow, EnterAndTheMenuOpenTheFileOrItsFolder) {
  QStringList opened, shown;
  // Separate lists for files and folders show which opener each action reached: Enter must use the
  // first, the menu entry the second.
  setFileOpener([&](const QString& p) { opened.append(p); });
  setFolderOpener([&](const QString& p) { shown.append(p); });
  failureLog().clear();
  failureLog().add("A|B|/x/one.doc");
  failureLog().add("C|D|/y/two.doc");
  WindowDriver d;
  Terrorform& form = *d.window->failureWindow();
  QTableView* grid = form.grid();
  d.window->seeErrorClick();
  ASSERT_TRUE(form.isVisible());
  // The kind cell of the second row is made current; Enter must act on that row's file, whichever
  // column is current.
  grid->setCurrentIndex(grid->model()->index(1, 1));
  QTest::keyClick(grid, Qt::Key_Return);
  EXPECT_TRUE(form.isVisible()) << "Enter closed the window instead of opening the file";

  const QPoint at = grid->visualRect(grid->model()->index(0, 2)).center();
  // The event is sent over row 0 while row 1 is still current, so the menu has to act on the row
  // under the pointer: /x/one.doc, not /y/two.doc.
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
  QApplication::sendEvent(grid->viewport(), &event);
  QMenu* menu = grid->findChild<QMenu*>("failureMenu");
  ASSERT_NE(menu, nullptr);
  // The menu is open after sendEvent has returned, so it does not block and its actions can be
  // triggered from here.
  ASSERT_TRUE(menu->isVisible());
  for (QAction* a : menu->actions())
    if (a->text() == QString::fromUtf8("打开所在文件夹")) a->trigger();
  menu->close();
  EXPECT_EQ(opened, QStringList{"/y/two.doc"});
  EXPECT_EQ(shown, QStringList{"/x/one.doc"});

  // A file name that is not UTF-8 keeps its bytes: opened, copied and saved as itself.
  form.close();
  // A lone byte E9 before "." is not valid UTF-8, so a plain conversion to QString would lose it.
  failureLog().add("E|F|/z/caf\xE9.doc");
  d.window->seeErrorClick();
  grid->setCurrentIndex(grid->model()->index(2, 1));
  QTest::keyClick(grid, Qt::Key_Return);
  // Stops the test before opened[1] is read if Enter did not open the third entry.
  ASSERT_EQ(opened.size(), 2);
  // The opener gets the path as grid text; gridTextToPath must turn it back into the original
  // bytes.
  EXPECT_EQ(gridTextToPath(opened[1].toStdU16String()), "/z/caf\xE9.doc");
  form.copyAllRows();
  // In the copied line the byte is spelled out as the four characters \xE9, and the field is in
  // quotes.
  EXPECT_TRUE(QApplication::clipboard()->text().endsWith("\n3,E,F,\"/z/caf\\xE9.doc\""))
      << QApplication::clipboard()->text().toStdString();
  form.close();
  // Both openers refer to local lists, so they are replaced before those lists go away.
  setFileOpener({});
  setFolderOpener({});
  failureLog().clear();
}

}  // namespace
}  // namespace lorvane::testing
