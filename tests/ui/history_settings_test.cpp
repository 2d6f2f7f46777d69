/*
 * Drives the search window through WindowDriver to check what it remembers between runs and how
 * its two history popups edit that memory. The settings tests change a window, close it, which
 * writes the ini file, then look at the raw text and open another window on the same
 * IniSettingsStore to see what comes back. Others feed hand-written or unwritable files, or end
 * the session by a signal. The popup tests work on the list widgets and then check the edit boxes
 * and histories. In the tests with a file, the fixture folder and the store are declared before
 * the window, so both outlive it.
 */
#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <csignal>

#include "core/drive_roots.h"
#include "modal_helper.h"
#include "ui/failure_window.h"
#include "ui/history_popups.h"
#include "ui/ini_settings_store.h"
#include "ui/looks.h"
#include "ui/termination.h"
#include "window_driver.h"

namespace lorvane::testing {
namespace {

// cb52 goes with the custom extensions typed into ext_Edit and is the one box left clear on a
// first start.
const char* kTypeBoxes[] = {"cb1", "cb2", "cb3", "cb4", "cb5", "cb6", "cb51", "cb52"};

QString fileText(const QString& path) {
  // Opened without text mode, so line ends are not translated and the "\n" in the expected strings
  // must match the file's bytes. A file that cannot be opened gives the same empty string as an
  // empty one.
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QStringList findItems(const WindowDriver& d) {
  QStringList items;
  auto* find = d.child<QComboBox>("findtxtEdit");
  // Reads the entries of the drop-down list, not the text being edited, so a text that is typed
  // but not remembered does not appear here.
  for (int i = 0; i < find->count(); ++i) items.append(find->itemText(i));
  return items;
}

// A double-click as a user makes it: a click, then the second press.
void doubleClickEntry(QListWidget* box, int row) {
  // The item's rectangle is in viewport coordinates, so the events go to the viewport and not to
  // the list itself. The row has to be scrolled into view, or the point falls outside it.
  const QPoint at = box->visualItemRect(box->item(row)).center();
  QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, at);
}

void clickEntry(QListWidget* box, int row) {
  QRect r = box->visualItemRect(box->item(row));
  QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, r.center());
}

TEST(Settings, RoundTripThroughTheSettingsFile) {
  FixtureTree dir;
  IniSettingsStore store(dir.file("lorvane.ini"));
  // The window puts the machine's root entries ahead of the remembered paths, and their number
  // differs between machines, so it is counted at run time and used as an offset.
  const int roots = static_cast<int>(listDriveRoots().size());
  // Texts an ini file could easily alter: non-ASCII letters, blanks at the ends, double quotes
  // around a comma, and a lone single quote.
  const QStringList finds = {QString::fromUtf8("合同"), "  blanks around  ", "\"a,b\"", "x'y"};
  {
    // A missing file, the first start: nothing kept, the seven standard types ticked.
    WindowDriver d(&store);
    EXPECT_EQ(d.window->pathHistory().size(), roots);
    EXPECT_TRUE(findItems(d).isEmpty());
    for (const char* cb : kTypeBoxes)
      EXPECT_EQ(d.child<QCheckBox>(cb)->isChecked(), QString(cb) != "cb52") << cb;
    // Clearing the boxes first makes the saved ticks differ from the defaults both ways: cb1 goes
    // from on to off, cb52 from off to on. A second window that merely showed its defaults would
    // fail.
    for (const char* cb : kTypeBoxes) d.tick(cb, false);

    d.window->addpathhistory("/srv/docs;/srv/more");  // two folders, one entry
    d.window->addpathhistory("/ab");                  // too short to be kept
    d.window->addpathhistory(QString::fromUtf8("/srv/报告 2024"));
    for (const QString& f : finds) d.window->addfindhistory(f);
    for (const char* cb : {"cb2", "cb6", "cb52"}) d.tick(cb);
    d.window->close();
  }
  const QString text = fileText(store.path());
  // The first remembered path is keyed by its place after the root entries.
  EXPECT_TRUE(text.contains(QString("path%1=/srv/docs;/srv/more\n").arg(roots)))
      << text.toStdString();
  // The numbers have a gap. With one root entry the keys are path1 and path3: the "/ab" added
  // between them is not written, and the later path does not move up.
  EXPECT_TRUE(text.contains(QString::fromUtf8("path%1=/srv/报告 2024\n").arg(roots + 2)))
      << text.toStdString();
  // The "=" and the line end make this match a whole value, not the beginning of a longer path.
  EXPECT_FALSE(text.contains("=/ab\n"));
  EXPECT_FALSE(text.contains("path0="));  // root entries are never written

  WindowDriver again(&store);
  // An entry holding two folders comes back as one string, not split at its ";".
  EXPECT_EQ(again.rememberedPaths(),
            (QStringList{"/srv/docs;/srv/more", QString::fromUtf8("/srv/报告 2024")}));
  EXPECT_EQ(findItems(again), finds);
  for (const char* cb : kTypeBoxes)
    EXPECT_EQ(again.child<QCheckBox>(cb)->isChecked(),
              QString(cb) == "cb2" || QString(cb) == "cb6" || QString(cb) == "cb52")
        << cb;
}

// Only the histories and the ticks used to survive a restart.
TEST(Settings, TheWindowsWorkingStateSurvivesARestart) {
  FixtureTree dir;
  IniSettingsStore store(dir.file("lorvane.ini"));
  const QList<int> resultWidths = {55, 610, 90, 150, 170};
  const QList<int> failureWidths = {45, 70, 180, 360};
  QRect geometry;
  {
    WindowDriver d(&store);
    for (const char* cb : kTypeBoxes) d.tick(cb, false);  // a first start ticks seven
    d.window->addfindhistory("kept");
    d.tick("cb2");
    d.window->setGeometry(30, 40, 1100, 540);
    auto* grid = d.child<QTableView>("sg1");
    for (int c = 0; c < 5; ++c) grid->setColumnWidth(c, resultWidths[c]);
    Terrorform* f = d.window->failureWindow();
    f->resize(1000, 620);
    f->setColumnWidths(failureWidths + QList<int>{300});
    // Picks the light look, which is not the default, so look=light in the file and kLight after
    // the restart can only come from this click.
    d.child<QRadioButton>("rb2")->click();
    d.setEdit("filenameEdit", QString::fromUtf8("*报告"));
    d.setEdit("ext_Edit", " log, md");
    d.tick("up_lower", false);
    d.tick("all_text");
    d.tick("ocr");
    d.tick("sizeCheck");
    d.child<QComboBox>("sizeBox")->setCurrentIndex(2);
    d.child<QDoubleSpinBox>("sizeedit1")->setValue(1.5);
    d.child<QDoubleSpinBox>("sizeedit2")->setValue(2048.25);
    d.tick("createdatecheck");
    d.child<QComboBox>("createdateBox")->setCurrentIndex(1);
    d.child<QDateEdit>("createDateEdit1")->setDate(QDate(2020, 1, 2));
    // DateCheck stays unticked while its comparison and dates are changed: the values have to be
    // kept even when the condition is off.
    d.child<QComboBox>("DateBox")->setCurrentIndex(2);
    d.child<QDateEdit>("DateEdit1")->setDate(QDate(2021, 3, 4));
    d.child<QDateEdit>("DateEdit2")->setDate(QDate(2022, 5, 6));
    // Read back from the window, so the later comparison uses the place and size it really had,
    // not the ones asked for.
    geometry = d.window->geometry();
    d.window->close();
  }
  EXPECT_NE(geometry.topLeft(), QPoint(0, 0));
  EXPECT_EQ(geometry.height(), 540);
  // No path was added, so the text begins with the find history and has no path section before it.
  // cb2 is the one type ticked, hence doc=0 and docx=1.
  const QString text = fileText(store.path());
  // The keys written before are written as before; the rest has a section of its own.
  EXPECT_TRUE(text.startsWith("[FIND_HISTORY]\nfind0=kept\n\n[DEFAULT_FILETYPE]\ndoc=0\ndocx=1\n"))
      << text.toStdString();
  EXPECT_TRUE(text.contains("\n[WINDOW]\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("\nlook=light\n"));
  EXPECT_TRUE(text.contains("\ncustom_types=\" log, md\"\n")) << "a leading blank is kept";

  WindowDriver d(&store);
  EXPECT_EQ(d.window->geometry(), geometry);
  auto* grid = d.child<QTableView>("sg1");
  // The path column takes at least its kept width, more when the window has room.
  for (int c = 0; c < 5; ++c) {
    if (c == 1)
      EXPECT_GE(grid->columnWidth(c), resultWidths[c]);
    else
      EXPECT_EQ(grid->columnWidth(c), resultWidths[c]) << c;
  }
  Terrorform* f = d.window->failureWindow();
  EXPECT_EQ(f->size(), QSize(1000, 620));
  // Five widths were set, but the last column is left out of the comparison.
  EXPECT_EQ(f->columnWidths().mid(0, 4), failureWidths);
  EXPECT_EQ(d.window->look(), Look::kLight);
  EXPECT_TRUE(d.child<QRadioButton>("rb2")->isChecked());
  EXPECT_EQ(d.child<QLineEdit>("filenameEdit")->text(), QString::fromUtf8("*报告"));
  EXPECT_EQ(d.child<QLineEdit>("ext_Edit")->text(), " log, md");
  EXPECT_FALSE(d.child<QCheckBox>("up_lower")->isChecked());
  EXPECT_TRUE(d.child<QCheckBox>("all_text")->isChecked());
  EXPECT_TRUE(text.contains("\nall_text=1\n")) << text.toStdString();
  EXPECT_TRUE(d.child<QCheckBox>("ocr")->isChecked());
  EXPECT_TRUE(text.contains("\nocr=1\n")) << text.toStdString();
  EXPECT_TRUE(d.child<QCheckBox>("sizeCheck")->isChecked());
  EXPECT_EQ(d.child<QComboBox>("sizeBox")->currentIndex(), 2);
  // The second size box is on show because the restored comparison, index 2, takes two values.
  EXPECT_TRUE(d.child<QWidget>("sizeedit2")->isVisible());
  EXPECT_EQ(d.child<QDoubleSpinBox>("sizeedit1")->value(), 1.5);
  EXPECT_EQ(d.child<QDoubleSpinBox>("sizeedit2")->value(), 2048.25);
  EXPECT_TRUE(d.child<QCheckBox>("createdatecheck")->isChecked());
  EXPECT_EQ(d.child<QComboBox>("createdateBox")->currentIndex(), 1);
  EXPECT_EQ(d.child<QDateEdit>("createDateEdit1")->date(), QDate(2020, 1, 2));
  EXPECT_FALSE(d.child<QCheckBox>("DateCheck")->isChecked());
  EXPECT_EQ(d.child<QComboBox>("DateBox")->currentIndex(), 2);
  EXPECT_EQ(d.child<QDateEdit>("DateEdit1")->date(), QDate(2021, 3, 4));
  EXPECT_EQ(d.child<QDateEdit>("DateEdit2")->date(), QDate(2022, 5, 6));
  EXPECT_TRUE(d.child<QCheckBox>("cb2")->isChecked());
}

TEST(Settings, WindowStateThatDoesNotReadBackLeavesTheDefaults) {
  FixtureTree dir;
  // Each kind of value is bad in its own way: two widths for five columns, a word for a size, an
  // unknown look, an index out of range, month 13. One bad key must not spoil the others:
  // size_use, well formed but given twice, is still read.
  dir.write("lorvane.ini",
            "[WINDOW]\ngeometry=not base64 at all\nresult_columns=10,20\n"
            "failure_size=wide\nlook=purple\nsize_compare=7\nsize_value1=ten\n"
            "size_value2=99999999\ncreated_date1=2024-13-45\nmatch_case=yes\n"
            "size_use=1\nsize_use=0\n");
  IniSettingsStore store(dir.file("lorvane.ini"));
  WindowDriver d(&store);
  EXPECT_EQ(d.window->size(), QSize(1038, 623));
  // The short width list is dropped as a whole. Had its second number been used, this column could
  // have been 20 wide.
  EXPECT_GE(d.child<QTableView>("sg1")->columnWidth(1), 550);
  EXPECT_EQ(d.window->failureWindow()->size(), QSize(800, 500));
  EXPECT_EQ(d.window->look(), Look::kDark);
  EXPECT_EQ(d.child<QComboBox>("sizeBox")->currentIndex(), 0);
  // 10 is the box's default, not the word "ten" understood as a number.
  EXPECT_EQ(d.child<QDoubleSpinBox>("sizeedit1")->value(), 10);
  // 99999999 is a proper number but out of range. It is dropped for the default and not cut down
  // to the nearest limit.
  EXPECT_EQ(d.child<QDoubleSpinBox>("sizeedit2")->value(), 1000);
  EXPECT_EQ(d.child<QDateEdit>("createDateEdit1")->date(), QDate::currentDate());
  EXPECT_TRUE(d.child<QCheckBox>("up_lower")->isChecked());
  EXPECT_TRUE(d.child<QCheckBox>("sizeCheck")->isChecked()) << "the first key of a name counts";
}

TEST(Settings, SameValueUnderTwoKeysShowsTwice) {
  FixtureTree dir;
  // The keys neither start at 0 nor follow on from each other, and loading must not stop at the
  // gaps.
  dir.write("lorvane.ini",
            "[PATH_HISTORY]\npath7=/twice\npath9=/twice\n[FIND_HISTORY]\nfind0=a\nfind1=a\n");
  IniSettingsStore store(dir.file("lorvane.ini"));
  WindowDriver d(&store);
  EXPECT_EQ(d.rememberedPaths(), (QStringList{"/twice", "/twice"}));
  EXPECT_EQ(findItems(d), (QStringList{"a", "a"}));
}

TEST(Settings, AFileThatCannotBeWrittenIsReportedAndTheWindowStillCloses) {
  FixtureTree dir;
  // Writing a file over a folder fails even for root, whom a read-only file would not stop.
  QDir().mkpath(dir.file("taken.ini"));  // a folder where the file should go
  IniSettingsStore store(dir.file("taken.ini"));
  WindowDriver d(&store);
  QString shown;
  // The message box is modal and comes up inside close(), so the closing is passed in as a
  // callback and the box is answered from the second one. The text is copied out before accept(),
  // while the box surely exists.
  answerModal<QMessageBox>([&] { d.window->close(); },
                           [&](QMessageBox* box) {
                             shown = box->text();
                             box->accept();
                           });
  EXPECT_TRUE(shown.contains(dir.file("taken.ini"))) << shown.toStdString();
  EXPECT_FALSE(d.window->isVisible());
}

TEST(Settings, EndingTheSessionWritesTheSettings) {
  FixtureTree dir;
  IniSettingsStore store(dir.file("lorvane.ini"));
  WindowDriver d(&store);
  // Has to come before the raise, since the default action of SIGTERM would end the test process.
  closeOnTermination(d.window.get());
  d.window->addfindhistory("kept at logout");
  std::raise(SIGTERM);
  // The close may come from the event loop after raise() has returned, so events are processed for
  // up to 5 s.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !d.window->isVisible(); }, 5000));
  // Read as soon as the window is hidden, so the settings have to be on disk before it disappears.
  EXPECT_TRUE(fileText(store.path()).contains("find0=kept at logout"));
  std::signal(SIGTERM, SIG_DFL);  // a test runner's SIGTERM must end this process again
}

TEST(PathPopup, CheckSelectDeleteAndRebuildTheFolderText) {
  WindowDriver d;
  const int roots = d.rootCount();
  d.window->addpathhistory("/srv/a");
  d.window->addpathhistory("/srv/b;/srv/c");
  d.window->addpathhistory("/srv/d");
  PathPopup* popup = d.window->pathPopup();
  QListWidget* box = popup->pathbox();
  ASSERT_EQ(box->count(), roots + 3);
  // Root entries show the disk image, remembered paths the folder image; all unchecked.
  for (int i = 0; i < box->count(); ++i) {
    EXPECT_EQ(box->item(i)->data(kPathImageRole).toInt(),
              i < roots ? kPathImageDrive : kPathImageFolder);
    EXPECT_FALSE(box->item(i)->icon().isNull());
    EXPECT_EQ(box->item(i)->checkState(), Qt::Unchecked);
  }

  d.setEdit("pathedit", "/typed");
  d.child<QToolButton>("pathbtn")->click();
  ASSERT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->height(), 10 * PathPopup::kEntryHeight);
  auto* edit = d.child<QLineEdit>("pathedit");
  auto* button = d.child<QToolButton>("pathbtn");
  // QRect::right() is left + width - 1, hence the + 1. With the edit starting at 100 and a button
  // 20 wide at 400, right() is 419 and the popup is 320 wide.
  EXPECT_EQ(popup->width(), button->geometry().right() - edit->geometry().left() + 1);
  // A click toggles the check mark; check the root "/" and a remembered path.
  clickEntry(box, 0);
  clickEntry(box, roots + 1);
  // Two clicks on "/srv/d" tick it and clear it again, so it must be missing from the folder text.
  clickEntry(box, roots + 2);
  clickEntry(box, roots + 2);
  EXPECT_EQ(box->item(roots + 2)->checkState(), Qt::Unchecked);
  popup->selectBtn()->click();
  EXPECT_FALSE(popup->isVisible());
  // The checked entries are joined with ";" in list order and replace "/typed" instead of being
  // added to it.
  EXPECT_EQ(d.child<QLineEdit>("pathedit")->text(), "/;/srv/b;/srv/c");

  // Deleting removes the checked entries and keeps the popup open.
  d.window->pathbtnClick();
  // Sets all the marks this step depends on, whatever the reopened popup kept. "/srv/a" and
  // "/srv/d" are checked with an unchecked entry between them: once the first is removed, "/srv/d"
  // moves from roots + 2 to roots + 1, and deleting by the old number would miss it.
  box->item(roots)->setCheckState(Qt::Checked);
  box->item(roots + 1)->setCheckState(Qt::Unchecked);
  box->item(0)->setCheckState(Qt::Unchecked);
  box->item(roots + 2)->setCheckState(Qt::Checked);
  popup->deleteBtn()->click();
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(d.rememberedPaths(), QStringList{"/srv/b;/srv/c"});
  // Closing with nothing checked (a click elsewhere) empties the folder text.
  popup->close();
  EXPECT_EQ(d.child<QLineEdit>("pathedit")->text(), "");
}

TEST(FindPopup, DeletesOneTextOrEmptiesTheHistory) {
  FixtureTree dir;
  IniSettingsStore store(dir.file("lorvane.ini"));
  WindowDriver d(&store);
  for (const char* t : {"one", "two", "three"}) d.window->addfindhistory(t);
  // This text is not in the history, so it shows whether deleting entries disturbs what the user
  // is typing.
  d.setFindText("typed");
  auto* find = d.child<QComboBox>("findtxtEdit");
  FindPopup* popup = d.window->findPopup();
  QListWidget* box = popup->findbox();

  QTest::mouseDClick(find->lineEdit(), Qt::LeftButton);
  ASSERT_TRUE(popup->isVisible());
  // Three texts plus the entry at the top that clears the history, so a text's row is its history
  // index plus one: "two" has index 1 and row 2.
  ASSERT_EQ(box->count(), 4);
  EXPECT_EQ(box->item(0)->text(), QString::fromUtf8("清空"));
  EXPECT_EQ(box->item(2)->text(), "two");
  EXPECT_EQ(popup->caption()->text(), QString::fromUtf8("双击删除查找记录"));
  // The caption's colour keeps changing while the popup is open.
  const QString before = popup->caption()->styleSheet();
  // Compares with the style seen at opening and waits for a change, so the test does not depend on
  // particular colours or on their timing.
  EXPECT_TRUE(QTest::qWaitFor([&] { return popup->caption()->styleSheet() != before; }, 10000))
      << "the caption's colour did not change within 10 s";

  doubleClickEntry(box, 2);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(findItems(d), (QStringList{"one", "three"}));
  EXPECT_EQ(find->currentText(), "typed");

  d.window->findtxtEditDblClick();
  ASSERT_EQ(box->count(), 3);  // refilled on opening
  doubleClickEntry(box, 0);
  EXPECT_TRUE(findItems(d).isEmpty());
  EXPECT_EQ(find->currentIndex(), -1);
  d.window->close();
  // An empty history leaves out its whole section, heading included.
  EXPECT_FALSE(fileText(store.path()).contains("FIND_HISTORY"));
}

}  // namespace
}  // namespace lorvane::testing
