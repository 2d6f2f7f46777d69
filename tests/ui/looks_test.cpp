#include "ui/looks.h"

#include <QCheckBox>
#include <QListWidget>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>

#include "matchers/failure_log.h"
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

}  // namespace
}  // namespace lorvane::testing
