/*
 * Drives saving and loading of the result list through the window's buttons and real file dialogs,
 * then checks the bytes on disk and the rows in the grid. The dialogs are modal: click() returns
 * only after the answer given to answerModal has closed the dialog, so values captured in the
 * answer can be checked right after it. Rows first make a round trip through a file; then come the
 * refusals and the rules for reading lines.
 */
#include "ui/list_files.h"

#include <sys/stat.h>

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QToolButton>

#include "modal_helper.h"
#include "window_driver.h"

namespace lorvane::testing {
namespace {

// The ids must run 1, 2, 3 in row order: loading numbers the rows afresh, so other ids would not
// survive the round trip.
const ResultCells kRows[] = {
    {"1", QString::fromUtf8("/docs/报告.txt"), "1.00 K", "2024/3/5 9:07:02", "2024/3/5"},
    {"2", "/docs/with,comma.txt", "12 B", "2024/3/5", "2024/3/6 0:00:01"},
    {"3", "/docs/with \"quote\".txt", "3.50 M", "2024/3/5", "2024/3/5"},
};

void fillGrid(WindowDriver& d) {
  for (const ResultCells& r : kRows) d.grid().appendRow(r);
  d.grid().flush();
}

// A file that cannot be opened gives empty bytes, so the content checks after it fail plainly.
QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file name typed in a file dialog.
QString typedName(QFileDialog* dialog) {
  return dialog->findChild<QLineEdit*>("fileNameEdit")->text();
}

TEST(ResultListButtons, SaveAndLoadGiveTheSameRows) {
  FixtureTree dir;
  WindowDriver d;
  fillGrid(d);
  // The comma must not reach the proposed file name: "甲,乙" becomes "甲_乙" there.
  d.setFindText(QString::fromUtf8("甲,乙"));
  const QString target = dir.file("list.TXT");
  QString proposed, afterCsv, afterTxt;
  answerModal<QFileDialog>([&] { d.child<QToolButton>("savelist")->click(); },
                           [&](QFileDialog* dialog) {
                             proposed = typedName(dialog);
                             EXPECT_EQ(dialog->selectedNameFilter(),
                                       dialog->nameFilters().value(0));
                             // The user picks the second type, then the first again.
                             auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
                             // The key presses need the focus on the type box; Down then picks the
                             // second filter and Up returns to the first, and the suffix in the
                             // name box must follow at once.
                             types->setFocus();
                             QTest::keyClick(types, Qt::Key_Down);
                             afterCsv = typedName(dialog);
                             QTest::keyClick(types, Qt::Key_Up);
                             afterTxt = typedName(dialog);
                             typeFileName(dialog, target);
                             // QFileDialog declares accept() and done() protected; through QDialog
                             // they are public, and the virtual call still runs the file dialog's
                             // own version.
                             static_cast<QDialog*>(dialog)->accept();
                           });
  EXPECT_EQ(proposed, QString::fromUtf8("包含甲_乙的文件列表.TXT"));
  EXPECT_EQ(afterCsv, QString::fromUtf8("包含甲_乙的文件列表.CSV"));
  EXPECT_EQ(afterTxt, proposed);

  const QByteArray bytes = fileBytes(target);
  // Starting with "1," also proves that neither a byte-order mark nor a heading line comes first.
  EXPECT_TRUE(bytes.startsWith(
      QString::fromUtf8("1,/docs/报告.txt,1.00 K,2024/3/5 9:07:02,2024/3/5\r\n").toUtf8()));
  // A "," or a quote in a cell would shift the fields: such cells are quoted.
  EXPECT_TRUE(bytes.contains("2,\"/docs/with,comma.txt\",12 B,"));
  EXPECT_TRUE(bytes.contains("3,\"/docs/with \"\"quote\"\".txt\",3.50 M,"));

  d.grid().clear();
  // A different row is put in first, so a load that appended would give four rows, not three.
  d.grid().appendRow({"1", "/replaced", "1 B", "2024/1/1", "2024/1/1"});
  answerModal<QFileDialog>([&] { d.child<QToolButton>("loadlist")->click(); },
                           [&](QFileDialog* dialog) {
                             typeFileName(dialog, target);
                             static_cast<QDialog*>(dialog)->accept();
                           });
  ASSERT_EQ(d.grid().totalRows(), 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < kResultColumnCount; ++c)
      EXPECT_EQ(d.cell(r, c), kRows[r][static_cast<std::size_t>(c)]) << r << "," << c;
}

TEST(ResultListButtons, EmptyGridIsNotSaved) {
  WindowDriver d;
  // No answerModal here: the handler must return without opening a file dialog.
  d.child<QToolButton>("savelist")->click();
  EXPECT_EQ(d.takeMessage(), QString::fromUtf8("没有可保存的列表"));
}

TEST(ResultListButtons, FailedWriteOrReadLeavesTheGridAndSaysWhy) {
  FixtureTree dir;
  WindowDriver d;
  fillGrid(d);
  // A name longer than any file system allows cannot be created, not even by root.
  const QString tooLong = dir.file(QString(300, 'x') + ".TXT");
  answerModal<QFileDialog>([&] { d.child<QToolButton>("savelist")->click(); },
                           [&](QFileDialog* dialog) {
                             typeFileName(dialog, tooLong);
                             // accept() checks the name and may refuse it, leaving the dialog
                             // open; done() closes it regardless, so the failure comes from the
                             // write itself.
                             static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
                           });
  EXPECT_TRUE(d.takeMessage().contains(tooLong));
  EXPECT_EQ(d.grid().totalRows(), 3);

  // A named pipe exists but is no file to read; the dialog that lists it must not
  // hang on it either.
  const QString pipe = dir.file("pipe.TXT");
  // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
  ASSERT_EQ(mkfifo(pipe.toUtf8().constData(), 0600), 0);
  answerModal<QFileDialog>([&] { d.child<QToolButton>("loadlist")->click(); },
                           [&](QFileDialog* dialog) {
                             typeFileName(dialog, pipe);
                             static_cast<QDialog*>(dialog)->accept();
                           });
  EXPECT_TRUE(d.takeMessage().contains(pipe));
  ASSERT_EQ(d.grid().totalRows(), 3);
  EXPECT_EQ(d.cell(2, kColumnFileName), kRows[2][kColumnFileName]);
}

TEST(ResultListButtons, LoadingFollowsTheLineRules) {
  FixtureTree dir;
  // The mark is a literal of its own because a hex escape would otherwise swallow the digit 7
  // after it.
  dir.write("bom.CSV",
            "\xEF\xBB\xBF"
            "7,/a/\xE7\x94\xB2.txt,1 B,2024/1/1,2024/1/1\r\n"
            "\r\n"
            "8,/four,fields,only\r\n"
            "\n"
            "9,/b/with,comma.txt,2 B,2024/1/2,2024/1/2\n");
  WindowDriver d;
  loadgrid(d.grid(), dir.file("bom.CSV"));
  // Five lines give two rows: the blank ones and the one with four fields are dropped, and ids 7
  // and 9 become 1 and 2.
  ASSERT_EQ(d.grid().totalRows(), 2);
  EXPECT_EQ(d.cell(0, kColumnId), "1");
  EXPECT_EQ(d.cell(0, kColumnFileName), QString::fromUtf8("/a/甲.txt"));
  EXPECT_EQ(d.cell(1, kColumnId), "2");
  // A "," written unquoted by the Windows program cuts the path there.
  EXPECT_EQ(d.cell(1, kColumnFileName), "/b/with");
  // The last line splits into six fields, so "comma.txt" lands in the size column and the later
  // fields move one to the right.
  EXPECT_EQ(d.cell(1, kColumnFileSize), "comma.txt");
  // A chosen file that does not exist is ignored without a message.
  answerModal<QFileDialog>([&] { d.child<QToolButton>("loadlist")->click(); },
                           [&](QFileDialog* dialog) {
                             typeFileName(dialog, dir.file("bom.CSV"));
                             // Removed while the dialog is still open, so the path is gone by the
                             // time the handler gets it.
                             QFile::remove(dir.file("bom.CSV"));
                             static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
                           });
  EXPECT_EQ(d.takeMessage(), "");
  EXPECT_EQ(d.grid().totalRows(), 2);
}

}  // namespace
}  // namespace lorvane::testing
