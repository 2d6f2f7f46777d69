// Every text of the search window reads at 4.5:1 or better in both looks, measured
// from the pixels the window shows; controls that are disabled while a run goes on
// look disabled.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <iostream>
#include <vector>

#include "contrast.h"
#include "matchers/failure_log.h"
#include "ui/failure_window.h"
#include "ui/history_popups.h"
#include "ui/hit_preview.h"
#include "window_driver.h"

namespace lorvane::testing {
namespace {

// One measured text: what names it in a message, ratio is its contrast, where 4.5 stands for
// 4.5:1.
struct Reading {
  QString what;
  double ratio;
};

// The contrast of every visible text of the window.
std::vector<Reading> readAll(QWidget* window) {
  std::vector<Reading> out;
  auto add = [&](const QString& what, double ratio) { out.push_back({what, ratio}); };
  // The object name tells which control it is; the text is cut to 24 characters to keep the
  // messages short.
  auto name = [](QWidget* w, const QString& text) {
    return QString("%1 \"%2\"").arg(w->objectName(), text.left(24));
  };
  for (QLabel* l : window->findChildren<QLabel*>()) {
    // A label that is hidden, empty or holding a picture shows no text to measure.
    if (!l->isVisible() || l->text().isEmpty() || !l->pixmap().isNull()) continue;
    add(name(l, l->text()), textContrast(window, l, 0));
  }
  // The base class brings check boxes, radio buttons, push buttons and tool buttons in one pass.
  // Buttons that have only an image have no text and are skipped.
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
    if (!b->isVisible() || b->text().isEmpty()) continue;
    QRect area = b->rect();
    if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
      area.setLeft(20);  // the caption, past the indicator
    auto* tool = qobject_cast<QToolButton*>(b);
    // Only the bottom 16 pixel rows stay: a button 60 high gets top 44, so rows 44 to 59 are
    // measured and the image's colours are left out.
    if (tool && tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
      area.setTop(area.height() - 16);  // the caption under the image
    add(name(b, b->text()), textContrast(window, b, 2, area));
  }
  for (QLineEdit* e : window->findChildren<QLineEdit*>()) {
    if (!e->isVisible()) continue;
    // An empty box has nothing to measure, so it gets a sample text. This changes the window: a
    // caller must not count on its empty boxes staying empty.
    if (e->text().isEmpty()) e->setText(QString::fromUtf8("合同 Abc"));
    add(name(e, e->text()), textContrast(window, e, 3));
  }
  for (QComboBox* c : window->findChildren<QComboBox*>()) {
    // The text of an editable combo box is drawn by the line edit inside it, which the loop above
    // has already measured.
    if (!c->isVisible() || c->isEditable()) continue;
    QRect area = c->rect();
    area.setRight(area.right() - 18);  // the text, not the arrow
    add(name(c, c->currentText()), textContrast(window, c, 3, area));
  }
  for (QTableView* t : window->findChildren<QTableView*>()) {
    if (!t->isVisible()) continue;
    QHeaderView* h = t->horizontalHeader();
    for (int c = 0; c < h->count(); ++c) {
      const QRect section(h->sectionViewportPosition(c), 0, h->sectionSize(c), h->height());
      // A section that starts beyond the header's right edge has no pixels on screen. One that is
      // only partly in view is cut to the visible part below.
      if (section.left() >= h->width()) continue;
      add(QString("%1 header %2").arg(t->objectName()).arg(c),
          textContrast(window, h->viewport(), 2, section.intersected(h->viewport()->rect())));
    }
    // At most the first two rows are measured, in column 1 only; an empty table adds just its
    // headers.
    if (t->model()->rowCount() > 0)
      for (int r = 0; r < std::min(2, t->model()->rowCount()); ++r)
        add(QString("%1 row %2").arg(t->objectName()).arg(r),
            textContrast(window, t->viewport(), 1,
                         t->visualRect(t->model()->index(r, 1)).adjusted(0, 0, 0, 0)));
  }
  return out;
}

::testing::AssertionResult allReadable(const std::vector<Reading>& readings, const char* look) {
  // All the texts below the limit are gathered before the verdict, so one run names every one of
  // them. An empty list of readings passes, which is why the callers also check how many there
  // are.
  QStringList bad;
  for (const Reading& r : readings) {
    std::cout << look << "  " << QString::number(r.ratio, 'f', 2).toStdString() << "  "
              << r.what.toStdString() << "\n";
    // The comparison uses the unrounded ratio: 4.5 passes, while 4.496 fails although it is
    // printed as 4.50.
    if (r.ratio < 4.5) bad.append(QString("%1 %2:1").arg(r.what).arg(r.ratio, 0, 'f', 2));
  }
  if (bad.isEmpty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << look << ": below 4.5:1: " << bad.join("; ").toStdString();
}

TEST(Readability, EveryTextReadsInBothLooks) {
  FixtureTree tree;
  tree.write("report.txt", "first line\nthe 合同 is here\n");
  for (const char* look : {"rb1", "rb2"}) {
    WindowDriver d;
    // Hidden controls and header sections out of view are skipped, so a fixed size keeps the set
    // of measured texts from depending on the default size.
    d.window->resize(1366, 700);
    d.child<QRadioButton>(look)->click();
    // Everything that shows a text: a search that found a file, its hits, the notes.
    d.setEdit("pathedit", tree.path() + " ");
    d.tick("cb51");
    d.setFindText(QString::fromUtf8("合同， x "));
    // The run needs the plain folder and text: the file holds 合同, but not the longer text typed
    // just before.
    d.setEdit("pathedit", tree.path());
    d.setFindText(QString::fromUtf8("合同"));
    d.pressRun();
    ASSERT_TRUE(d.waitIdle());
    ASSERT_EQ(d.grid().totalRows(), 1);
    auto* sg1 = d.child<QTableView>("sg1");
    // Making the row current has the preview list the file's hits. That goes on after this call
    // returns, hence the wait for busy() to end.
    sg1->setCurrentIndex(d.grid().index(0, 1));
    auto* preview = d.window->findChild<HitPreview*>("hitPreview");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->busy(); }, 30000))
        << "the hits were not listed within 30 s";
    // The texts with spaces and the full-width comma come back only after the search and the
    // preview are done, so that the window is measured with them while the results are still
    // shown.
    d.setFindText(QString::fromUtf8("合同， x "));
    d.setEdit("pathedit", tree.path() + " ");
    d.setEdit("filenameEdit", "*.txt");
    QApplication::processEvents();
    std::vector<Reading> readings = readAll(d.window.get());
    // The hits pane: its place label at the start of the first hit.
    auto* hitList = preview->findChild<QListView*>("hitList");
    // A hit line that the pane cuts shows whole in its tooltip.
    EXPECT_EQ(hitList->model()->index(0, 0).data(Qt::ToolTipRole).toString(),
              QString::fromUtf8("the 合同 is here"));
    // readAll() does not visit list views, so the first hit is measured here by hand, over its
    // leftmost 40 pixels.
    const QRect first = hitList->visualRect(hitList->model()->index(0, 0));
    readings.push_back(
        {"hit place", textContrast(d.window.get(), hitList->viewport(), 1,
                                   QRect(first.left(), first.top(), 40, first.height()))});
    // Guards against a pass that means nothing, with most controls hidden or not found.
    EXPECT_GE(readings.size(), 30u) << "too few texts were found to measure";
    EXPECT_TRUE(allReadable(readings, look));
  }
}

// The history popups and the failure window, in both looks.
TEST(Readability, PopupsAndTheFailureWindowReadInBothLooks) {
  for (const char* look : {"rb1", "rb2"}) {
    WindowDriver d;
    d.child<QRadioButton>(look)->click();
    // Each history gets an entry, so that both popups have a line to measure.
    d.window->addpathhistory("/srv/docs/2024");
    d.window->addfindhistory(QString::fromUtf8("合同编号"));
    std::vector<Reading> readings;
    d.window->pathbtnClick();
    PathPopup* paths = d.window->pathPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return paths->isVisible(); }, 5000)) << "no path popup";
    QListWidget* box = paths->pathbox();
    for (int r = 0; r < box->count(); ++r) {
      QRect item = box->visualItemRect(box->item(r));
      item.setLeft(item.left() + 40);  // the text, past the check box and the image
      // The popup is passed as the window to measure, since it is shown apart from the search
      // window.
      readings.push_back(
          {"path entry " + box->item(r)->text(), textContrast(paths, box->viewport(), 1, item)});
    }
    for (QPushButton* b : paths->findChildren<QPushButton*>())
      readings.push_back({"path popup " + b->text(), textContrast(paths, b, 3)});
    paths->close();
    d.window->findtxtEditDblClick();
    FindPopup* finds = d.window->findPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finds->isVisible(); }, 5000)) << "no text popup";
    QListWidget* list = finds->findbox();
    for (int r = 0; r < list->count(); ++r)
      readings.push_back(
          {"text entry " + list->item(r)->text(),
           textContrast(finds, list->viewport(), 1, list->visualItemRect(list->item(r)))});
    finds->close();

    failureLog().clear();
    failureLog().add(
        FailureEntry{"处理pdf文件失败。|Password required|/srv/x.pdf", FailureKind::kEncrypted});
    d.window->seeErrorClick();
    Terrorform* f = d.window->failureWindow();
    ASSERT_TRUE(f->isVisible());
    QApplication::processEvents();
    std::vector<Reading> failure = readAll(f);
    // The failure window's texts join those of the popups, and one verdict covers them all.
    readings.insert(readings.end(), failure.begin(), failure.end());
    f->close();
    failureLog().clear();
    EXPECT_GE(readings.size(), 10u);
    EXPECT_TRUE(allReadable(readings, look));
  }
}

// The colour of a control's caption: the pixel that stands out most from the commonest.
QColor captionColour(QWidget* window, QWidget* control) {
  QRect area = control->rect();
  // Skips the indicator, whose mark could stand out more than the caption and be taken for it.
  area.setLeft(20);
  const QImage image =
      window->grab(QRect(control->mapTo(window, area.topLeft()), area.size())).toImage();
  // Counts how often each exact colour occurs in the caption's area.
  QHash<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
  QRgb background = 0, text = 0;
  int most = -1;
  // The commonest colour is taken as the background, which holds as long as the letters cover
  // fewer pixels than the space around them.
  for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
    if (it.value() > most) most = it.value(), background = it.key();
  double best = 0;
  // The smoothed edges of letters lie between the text's colour and the background's, so the
  // strongest contrast picks the full strokes.
  for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
    const double c = contrast(QColor(background), QColor(it.key()));
    if (c > best) best = c, text = it.key();
  }
  return QColor(text);
}

TEST(Readability, DisabledControlsLookDisabled) {
  for (const char* look : {"rb1", "rb2"}) {
    WindowDriver d;
    d.child<QRadioButton>(look)->click();
    QApplication::processEvents();
    auto* size = d.child<QCheckBox>("sizeCheck");
    auto* type = d.child<QCheckBox>("cb1");
    // Each control is compared with itself, so its enabled colour has to be read before anything
    // is disabled.
    const QColor sizeOn = captionColour(d.window.get(), size);
    const QColor typeOn = captionColour(d.window.get(), type);
    // The two areas a run disables.
    d.child<QWidget>("过滤Layout")->setEnabled(false);
    // Disabling a parent widget disables the controls inside it. Doing it directly, without a run,
    // means that no run can end and enable them again before the colours are read.
    d.child<QWidget>("第一行Panel")->setEnabled(false);
    QApplication::processEvents();
    const QColor sizeOff = captionColour(d.window.get(), size);
    const QColor typeOff = captionColour(d.window.get(), type);
    // Equal colours give a ratio of 1, so 1.5 asks for a visible change of the caption itself, not
    // merely for a control that ignores clicks.
    EXPECT_GE(contrast(sizeOn, sizeOff), 1.5)
        << look << ": " << sizeOn.name().toStdString() << " vs " << sizeOff.name().toStdString();
    EXPECT_GE(contrast(typeOn, typeOff), 1.5)
        << look << ": " << typeOn.name().toStdString() << " vs " << typeOff.name().toStdString();
  }
}

}  // namespace
}  // namespace lorvane::testing
