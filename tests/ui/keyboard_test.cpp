// The window by keyboard: Enter in the text or folder box runs, F5 runs again, Esc
// stops, Tab reaches every button, and the image buttons explain themselves.
#include <QCheckBox>
#include <QRadioButton>
#include <QSet>
#include <QTableView>
#include <QToolButton>

#include "core/my_thread.h"
#include "window_driver.h"

namespace lorvane::testing {
namespace {

// Shortcuts of a window answer only while it is the active window.
::testing::AssertionResult activate(WindowDriver& d) {
  d.window->activateWindow();
  if (QTest::qWaitForWindowActive(d.window.get(), 10000)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the window did not become active within 10 s";
}

void prepareRun(WindowDriver& d, const FixtureTree& tree, const QString& text) {
  d.setFindText(text);
  d.setEdit("pathedit", tree.path());
  d.tick("cb51");
}

TEST(Keyboard, EnterInTheTextOrFolderBoxRuns) {
  FixtureTree tree;
  tree.write("upper.txt", "ABC");
  tree.write("lower.txt", "abc");
  WindowDriver d;
  // The history holds the text in other letters: Enter must not swap the typed text
  // for it (the combo box does that on Enter), the case of letters counts here.
  d.window->addfindhistory("abc");
  prepareRun(d, tree, "ABC");
  ASSERT_TRUE(d.child<QCheckBox>("up_lower")->isChecked());
  QTest::keyClick(d.child<QComboBox>("findtxtEdit")->lineEdit(), Qt::Key_Return);
  EXPECT_TRUE(d.window->isRunning() || d.text("Label5") == "1") << "Enter did not run";
  ASSERT_TRUE(d.waitIdle());
  EXPECT_EQ(d.child<QComboBox>("findtxtEdit")->currentText(), "ABC");
  EXPECT_EQ(d.text("Label5"), "1");
  ASSERT_EQ(d.grid().rowCount(), 1);
  EXPECT_EQ(d.cell(0, kColumnFileName), tree.file("upper.txt"));

  d.grid().clear();
  QTest::keyClick(d.child<QLineEdit>("pathedit"), Qt::Key_Enter);
  ASSERT_TRUE(d.waitIdle());
  EXPECT_EQ(d.grid().rowCount(), 1) << "Enter in the folder box did not run";
  EXPECT_TRUE(d.takeMessage().isEmpty());
}

TEST(Keyboard, F5RunsAgainAndEscStops) {
  FixtureTree tree;
  for (int i = 0; i < 50; ++i) tree.write(QString("f%1.txt").arg(i), "合同");
  WindowDriver d;
  ASSERT_TRUE(activate(d));
  prepareRun(d, tree, QString::fromUtf8("合同"));
  // Esc while idle is left to whatever has the focus.
  QTest::keyClick(d.window.get(), Qt::Key_Escape);
  EXPECT_FALSE(d.window->isRunning());

  QTest::keyClick(d.window.get(), Qt::Key_F5);
  ASSERT_TRUE(d.window->isRunning()) << "F5 did not start a run";
  // The run's end reaches the window only through this thread's event loop, which
  // has not run since F5, so the window is still running when Esc comes.
  QTest::keyClick(d.window.get(), Qt::Key_Escape);
  EXPECT_FALSE(d.window->isRunning()) << "Esc did not stop the run";
  ASSERT_TRUE(QTest::qWaitFor([] { return TMyThread::allRunsEnded(); }, 20000))
      << "the stopped worker did not end";

  QTest::keyClick(d.window.get(), Qt::Key_F5);
  ASSERT_TRUE(d.waitIdle());
  EXPECT_EQ(d.text("Label5"), "50");
}

TEST(Keyboard, TabReachesEveryButtonAndImageButtonsHaveHints) {
  WindowDriver d;
  ASSERT_TRUE(activate(d));
  d.child<QLineEdit>("pathedit")->setFocus();
  QSet<QString> reached;
  for (int i = 0; i < 80; ++i) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "nothing has the focus after " << i << " Tabs";
    reached.insert(focus->objectName());
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  for (const char* name : {"selectdir", "pathbtn", "seeError", "loadlist", "savelist", "Gobtn",
                           "sg1", "cb52", "up_lower"})
    EXPECT_TRUE(reached.contains(name)) << name << " is not reached with Tab";
  EXPECT_TRUE(reached.contains("rb1") || reached.contains("rb2")) << "the look buttons";

  for (const char* name : {"selectdir", "pathbtn", "seeError", "loadlist", "savelist", "Gobtn"})
    EXPECT_FALSE(d.child<QToolButton>(name)->toolTip().isEmpty()) << name;
}

}  // namespace
}  // namespace lorvane::testing
