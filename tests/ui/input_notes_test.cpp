// The texts box and the folder box as a user types into them: the line under the
// tool bar shows the texts a run will search, says what looks unintended (Chinese
// commas, blanks at the ends, a name mask that names the extension) and mends it in
// one click; the history is offered in a list and never fills in the text by itself;
// Enter runs; the text history popup does not swallow the next click.
#include "ui/input_notes.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QToolButton>

#include "ui/history_popups.h"
#include "window_driver.h"

namespace lorvane::testing {
namespace {

QString u8(const char* s) {
  return QString::fromUtf8(s);
}

TEST(InputNotes, TheTextsARunSearchesAreShownAsTyped) {
  struct Case {
    const char* typed;
    const char* preview;
  } cases[] = {
      {"合同编号,INVOICE-77231", "将查找 2 个文本：「合同编号」「INVOICE-77231」"},
      {"合同编号，INVOICE-77231", "将查找 1 个文本：「合同编号，INVOICE-77231」"},
      {"合同编号, INVOICE-77231", "将查找 2 个文本：「合同编号」「␣INVOICE-77231」"},
      {" , ", "将查找 2 个文本：「␣」「␣」"},
      {"12,500.00", "将查找 2 个文本：「12」「500.00」"},
      {"\"12,500.00\",合同", "将查找 2 个文本：「12,500.00」「合同」"},
      {"a,,b,", "将查找 2 个文本：「a」「b」"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(textsPreviewLine(textsToFind(u8(c.typed))), u8(c.preview)) << c.typed;
}

TEST(InputNotes, MendsSplitAtChineseCommasAndTrimEnds) {
  EXPECT_EQ(splitAtChineseCommas(u8("合同编号，INVOICE-77231、发票")),
            u8("合同编号,INVOICE-77231,发票"));
  // A text that keeps a "," stays quoted.
  EXPECT_EQ(splitAtChineseCommas(u8("\"12,500.00\"，合同")), u8("\"12,500.00\",合同"));
  EXPECT_EQ(trimTextEnds(u8("合同编号, INVOICE-77231 ,\u3000发票")),
            u8("合同编号,INVOICE-77231,发票"));
  EXPECT_EQ(trimTextEnds(u8(" , ")), QString());
  // Whatever a mend gives, the search splits back into the texts it shows.
  const QStringList texts = {u8("a,b"), u8("\"q\""), u8("c")};
  EXPECT_EQ(textsToFind(joinTexts(texts)), texts);
}

TEST(InputNotes, TheWindowShowsTheNotesAndMendsInOneClick) {
  WindowDriver d;
  auto* preview = d.child<QLabel>("findPreview");
  auto* split = d.child<QToolButton>("splitCommas");
  auto* trim = d.child<QToolButton>("trimTexts");
  EXPECT_FALSE(preview->isVisible()) << "nothing typed, nothing to show";

  d.setFindText(u8("合同编号，INVOICE-77231"));
  ASSERT_TRUE(preview->isVisible());
  EXPECT_EQ(preview->text(), u8("将查找 1 个文本：「合同编号，INVOICE-77231」"));
  EXPECT_TRUE(d.child<QLabel>("findNote")->text().contains(u8("中文逗号")));
  ASSERT_TRUE(split->isVisible());
  EXPECT_FALSE(trim->isVisible());
  split->click();
  EXPECT_EQ(d.child<QComboBox>("findtxtEdit")->currentText(), u8("合同编号,INVOICE-77231"));
  EXPECT_EQ(preview->text(), u8("将查找 2 个文本：「合同编号」「INVOICE-77231」"));
  EXPECT_FALSE(split->isVisible());

  d.setFindText(u8("合同编号, INVOICE-77231"));
  ASSERT_TRUE(trim->isVisible());
  trim->click();
  EXPECT_EQ(d.child<QComboBox>("findtxtEdit")->currentText(), u8("合同编号,INVOICE-77231"));
  EXPECT_FALSE(trim->isVisible());
  EXPECT_TRUE(d.child<QComboBox>("findtxtEdit")->toolTip().contains(u8("双引号")))
      << "the hint says how a comma stays inside a text";

  // The folder box: blanks at the ends shown and trimmed in one click.
  d.setEdit("pathedit", "/tmp ");
  auto* pathNote = d.child<QLabel>("pathNote");
  ASSERT_TRUE(pathNote->isVisible());
  EXPECT_TRUE(pathNote->text().contains(u8("「/tmp␣」"))) << pathNote->text().toStdString();
  d.child<QToolButton>("trimPath")->click();
  EXPECT_EQ(d.child<QLineEdit>("pathedit")->text(), "/tmp");
  EXPECT_FALSE(pathNote->isVisible());
}

TEST(InputNotes, AMaskThatNamesATickedExtensionSaysWhatItMatches) {
  WindowDriver d;
  auto* note = d.child<QLabel>("maskNote");
  d.tick("cb6", true);
  d.setEdit("filenameEdit", "*.pdf");
  ASSERT_TRUE(note->isVisible());
  EXPECT_TRUE(note->text().contains(u8("扩展名之前"))) << note->text().toStdString();
  d.tick("cb6", false);
  EXPECT_FALSE(note->isVisible()) << "no ticked type has that extension";
  d.tick("cb52", true);
  d.setEdit("ext_Edit", "log,PDF");
  EXPECT_TRUE(note->isVisible()) << "a custom extension counts too, in any letter case";
  d.setEdit("filenameEdit", u8("*决定"));
  EXPECT_FALSE(note->isVisible());
}

TEST(InputNotes, TheHistoryIsOfferedInAListAndNeverFillsInTheText) {
  FixtureTree tree;
  tree.write("short.txt", "INVOICE");
  tree.write("long.txt", "INVOICE-77231");
  WindowDriver d;
  d.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(d.window.get(), 10000)) << "window not active";
  d.window->addfindhistory("INVOICE-77231");
  auto* box = d.child<QComboBox>("findtxtEdit");
  EXPECT_EQ(box->completer()->completionMode(), QCompleter::PopupCompletion);
  d.setEdit("pathedit", tree.path());
  d.tick("cb51");
  box->lineEdit()->setFocus();
  QTest::keyClicks(box->lineEdit(), "INVOICE");
  EXPECT_EQ(box->currentText(), "INVOICE") << "the text was filled in";
  EXPECT_FALSE(box->lineEdit()->hasSelectedText());
  // Enter runs the typed text, whether or not the list of entries is open.
  QAbstractItemView* list = box->completer()->popup();
  if (list->isVisible()) {
    EXPECT_FALSE(list->currentIndex().isValid()) << "an entry was chosen by itself";
    QTest::keyClick(list, Qt::Key_Return);
  } else {
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  }
  EXPECT_TRUE(d.window->isRunning() || d.grid().totalRows() > 0) << "Enter did not run";
  ASSERT_TRUE(d.waitIdle());
  EXPECT_EQ(box->currentText(), "INVOICE");
  EXPECT_EQ(d.grid().totalRows(), 2) << "Enter did not search the typed text";
}

TEST(InputNotes, TheTextHistoryPopupDoesNotSwallowTheNextClickOnTheRunButton) {
  WindowDriver d;
  d.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(d.window.get(), 10000)) << "window not active";
  d.window->addfindhistory("abc");
  auto* edit = d.child<QComboBox>("findtxtEdit")->lineEdit();
  QTest::mouseDClick(edit, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.window->findPopup()->isVisible(); }, 5000))
      << "the double-click did not open the text history";
  // Through the window system, as a user's click comes (a click sent to the button
  // itself would pass the popup by).
  auto clickOnScreen = [&](QWidget* w) {
    QTest::mouseClick(d.window->windowHandle(), Qt::LeftButton, {},
                      w->mapTo(d.window.get(), w->rect().center()));
  };
  auto* run = d.child<QToolButton>("Gobtn");
  clickOnScreen(run);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !d.window->findPopup()->isVisible(); }, 5000))
      << "the popup stayed open";
  // Nothing typed: the run button's press shows its message.
  EXPECT_EQ(d.takeMessage(), u8("没有输入要查找的文本！")) << "the click did not reach the button";

  // The "∨" button that opened the folder history only closes it.
  d.child<QToolButton>("pathbtn")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.window->pathPopup()->isVisible(); }, 5000))
      << "the folder history did not open";
  clickOnScreen(d.child<QToolButton>("pathbtn"));
  QApplication::processEvents();
  EXPECT_FALSE(d.window->pathPopup()->isVisible()) << "the click opened the popup again";
}

}  // namespace
}  // namespace lorvane::testing
