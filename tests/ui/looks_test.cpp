#include "ui/looks.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHash>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <cmath>

#include "contrast.h"
#include "matchers/failure_log.h"
#include "modal_helper.h"
#include "ui/failure_window.h"
#include "ui/history_popups.h"
#include "window_driver.h"

namespace lorvane::testing {
namespace {

const QColor kDarkBackground(0xAF, 0xBF, 0xE8);
const QColor kDarkMark(0xF5, 0xAB, 0x28);

// A point of the failure window that only its background covers.
QColor failureWindowBackground(Terrorform* f) {
  return f->grab().toImage().pixelColor(5, f->height() - 5);
}

bool showsColour(QWidget* w, const QColor& colour) {
  const QImage img = w->grab().toImage();
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y) == colour) return true;
  return false;
}

TEST(Looks, StartsDarkAndSwitchesAtOnce) {
  WindowDriver d;
  TsearchForm& w = *d.window;
  EXPECT_EQ(w.look(), Look::kDark);
  EXPECT_TRUE(d.child<QRadioButton>("rb1")->isChecked());
  auto* box = d.child<QCheckBox>("cb1");
  box->setChecked(true);
  EXPECT_TRUE(showsColour(box, kDarkMark)) << "the dark check mark";
  EXPECT_TRUE(showsColour(d.child<QTableView>("sg1")->viewport(), kDarkBackground));

  d.child<QRadioButton>("rb2")->click();
  EXPECT_EQ(w.look(), Look::kLight);
  EXPECT_FALSE(d.child<QRadioButton>("rb1")->isChecked());
  EXPECT_FALSE(showsColour(box, kDarkMark));
  EXPECT_FALSE(showsColour(d.child<QTableView>("sg1")->viewport(), kDarkBackground));
  EXPECT_EQ(lookOf(w.pathPopup()->pathbox()), Look::kLight);
  EXPECT_EQ(lookOf(w.findPopup()), Look::kLight);
  // Path entries keep their check boxes and images in the light look.
  QListWidgetItem* root = w.pathPopup()->pathbox()->item(0);
  EXPECT_TRUE(root->data(Qt::CheckStateRole).isValid());
  EXPECT_FALSE(root->icon().isNull());
  // The run button shows its image only, in both looks.
  EXPECT_TRUE(d.child<QToolButton>("Gobtn")->text().isEmpty());

  d.child<QRadioButton>("rb1")->click();
  EXPECT_EQ(w.look(), Look::kDark);
  EXPECT_TRUE(showsColour(box, kDarkMark));
}

TEST(Looks, FailureWindowTakesTheSearchWindowsLookWhenShown) {
  WindowDriver d;
  Terrorform* f = d.window->failureWindow();
  failureLog().clear();
  failureLog().add("A|B|/x.doc");

  d.child<QRadioButton>("rb2")->click();
  d.window->seeErrorClick();
  ASSERT_TRUE(f->isVisible());
  EXPECT_EQ(lookOf(f), Look::kLight);
  EXPECT_NE(failureWindowBackground(f), kDarkBackground);
  f->close();

  d.child<QRadioButton>("rb1")->click();
  d.window->seeErrorClick();
  ASSERT_TRUE(f->isVisible());
  EXPECT_EQ(lookOf(f), Look::kDark);
  EXPECT_EQ(failureWindowBackground(f), kDarkBackground);
  f->close();
  failureLog().clear();
}

// Every label, button and the file-name box of a dialog with text must read at 4.5:1.
void expectReadable(QWidget* dialog, const char* what) {
  int checked = 0;
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    if (!label->isVisible() || label->text().isEmpty() || !label->pixmap().isNull()) continue;
    EXPECT_GE(textContrast(dialog, label, 0), 4.5)
        << what << ": label \"" << label->text().toStdString() << "\"";
    ++checked;
  }
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    if (!button->isVisible() || button->text().isEmpty()) continue;
    EXPECT_GE(textContrast(dialog, button, 3), 4.5)
        << what << ": button \"" << button->text().toStdString() << "\"";
    ++checked;
  }
  if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) {
    name->setText("readable.TXT");
    EXPECT_GE(textContrast(dialog, name, 3), 4.5) << what << ": the file name";
    ++checked;
  }
  EXPECT_GE(checked, 2) << what << ": nothing with text was found";
}

// The dark look's style sheet once reached every widget of the windows, message boxes
// and file dialogs included: light grey text on light blue, about 1.4:1.
TEST(Looks, MessageBoxesAndFileDialogsAreReadableInBothLooks) {
  for (const char* look : {"rb1", "rb2"}) {
    WindowDriver d;
    d.child<QRadioButton>(look)->click();
    d.pressRun();  // no text to find: a message box
    QApplication::processEvents();
    QMessageBox* box = nullptr;
    for (QMessageBox* b : d.window->findChildren<QMessageBox*>("message"))
      if (b->isVisible()) box = b;
    ASSERT_NE(box, nullptr) << look;
    ASSERT_EQ(box->text(), QString::fromUtf8("没有输入要查找的文本！"));
    expectReadable(box, "message box");
    d.discardMessages();

    d.grid().appendRow({"1", "/a.txt", "1 B", "2024/1/1", "2024/1/1"});
    d.grid().flush();
    answerModal<QFileDialog>([&] { d.child<QToolButton>("savelist")->click(); },
                             [&](QFileDialog* dialog) {
                               expectReadable(dialog, "save dialog");
                               dialog->reject();
                             });
    answerModal<QFileDialog>([&] { d.child<QToolButton>("selectdir")->click(); },
                             [&](QFileDialog* dialog) {
                               expectReadable(dialog, "folder picker");
                               dialog->reject();
                             });
    // The failure window's own save dialog.
    failureLog().clear();
    failureLog().add("A|B|/x.doc");
    d.window->seeErrorClick();
    Terrorform* f = d.window->failureWindow();
    answerModal<QFileDialog>([&] { f->findChild<QPushButton*>("saveRows")->click(); },
                             [&](QFileDialog* dialog) {
                               expectReadable(dialog, "failure list dialog");
                               dialog->reject();
                             });
    f->close();
    failureLog().clear();
  }
}

// The light look asks for the platform's standard button face; the image buttons had
// none until the pointer was over them.
TEST(Looks, ImageButtonsHaveAButtonFaceInTheLightLook) {
  WindowDriver d;
  d.child<QRadioButton>("rb2")->click();
  const QColor background = d.window->palette().color(QPalette::Window);
  for (const char* name : {"selectdir", "seeError", "loadlist", "savelist", "Gobtn"}) {
    auto* button = d.child<QToolButton>(name);
    ASSERT_FALSE(button->underMouse());
    const QImage image =
        d.window->grab(QRect(button->mapTo(d.window.get(), QPoint(0, 0)), button->size()))
            .toImage();
    // The face's frame runs along the button's left edge, where no image is.
    double edge = 1;
    for (int x = 0; x < 2; ++x)
      for (int y = image.height() / 3; y < 2 * image.height() / 3; ++y)
        edge = std::max(edge, contrast(background, image.pixelColor(x, y)));
    EXPECT_GE(edge, 1.5) << name << ": no frame of a button face";
  }
}

}  // namespace
}  // namespace lorvane::testing
