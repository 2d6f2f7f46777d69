// ui_drive: runs one search in the real search window and reports how it went, for
// screenshots and for measuring how the window copes with large runs.
//   ui_drive FOLDER TEXT TYPES [--shot FILE.png] [--hold SECONDS] [--look light]
//            [--sort COLUMN[:desc]] [--menu ROW] [--failures FILE.png]
//   ui_drive --rows N
// TYPES: ","-separated extensions; doc docx wps xls xlsx pdf txt tick their boxes,
// anything else goes to the custom box. Prints the counts, the run's duration and
// the longest stretch during which the event loop could not serve a 5 ms timer.
// --sort clicks a column header (twice for :desc) after the run, --menu opens the
// result grid's context menu on a row before the shot (the shot is then taken from
// the screen, so run under xvfb-run), --failures also shoots the failure window.
// --rows N searches nothing: it feeds N made-up rows to the grid in batches while it
// is sorted, then sorts by every column, and prints how long each step held the
// window.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <cstdio>

#include "core/grid_text.h"
#include "platform/locale_settings.h"
#include "ui/failure_window.h"
#include "ui/qt_translations.h"
#include "ui/result_model.h"
#include "ui/result_view.h"
#include "ui/search_window.h"

namespace {

void clickHeader(QTableView* grid, int column) {
  QHeaderView* h = grid->horizontalHeader();
  h->setSortIndicator(
      column, h->sortIndicatorSection() == column && h->sortIndicatorOrder() == Qt::AscendingOrder
                  ? Qt::DescendingOrder
                  : Qt::AscendingOrder);
}

// The made-up run of --rows: how long the window is held by each step.
int feedRows(lorvane::TsearchForm& w, int count) {
  using namespace lorvane;
  ResultModel* model = w.resultModel();
  auto* grid = w.findChild<ResultView*>("sg1");
  QRandomGenerator random(42);
  grid->sortByColumn(kColumnFileSize, Qt::DescendingOrder);
  QElapsedTimer clock;
  qint64 longestBatch = 0, total = 0;
  constexpr int kBatch = 1000;
  for (int first = 0; first < count; first += kBatch) {
    for (int i = first; i < std::min(count, first + kBatch); ++i) {
      const auto bytes = static_cast<std::int64_t>(random.bounded(1, 1 << 24));
      ResultCells cells;
      cells[kColumnId] = QString::number(i + 1);
      cells[kColumnFileName] =
          QString("/data/folder%1/document %2.txt").arg(random.bounded(500)).arg(i);
      cells[kColumnFileSize] = QString::fromStdString(sizetostr(bytes));
      cells[kColumnLastWrite] = QString("2024/%1/%2 %3:%4:05")
                                    .arg(random.bounded(1, 13))
                                    .arg(random.bounded(1, 29))
                                    .arg(random.bounded(24))
                                    .arg(random.bounded(10, 60));
      cells[kColumnCreate] =
          QString("2023/%1/%2").arg(random.bounded(1, 13)).arg(random.bounded(1, 29));
      model->appendRow(cells);
    }
    clock.start();
    model->flush();
    QApplication::processEvents();
    const qint64 ms = clock.elapsed();
    longestBatch = std::max(longestBatch, ms);
    total += ms;
  }
  std::printf(
      "%d rows in batches of %d into a grid sorted by size: longest batch %lld ms, "
      "all batches %lld ms\n",
      model->rowCount(), kBatch, static_cast<long long>(longestBatch),
      static_cast<long long>(total));
  for (int column :
       {kColumnFileName, kColumnFileSize, kColumnLastWrite, kColumnCreate, kColumnId}) {
    clock.start();
    grid->sortByColumn(column, Qt::AscendingOrder);
    QApplication::processEvents();
    std::printf("sort by column %d: %lld ms\n", column, static_cast<long long>(clock.elapsed()));
  }
  clock.start();
  grid->selectAll();
  grid->copyAllPaths();
  std::printf("select all and copy every path: %lld ms\n", static_cast<long long>(clock.elapsed()));
  grid->clearSelection();
  for (int r = 0; r < model->rowCount(); r += 10)
    grid->selectionModel()->select(model->index(r, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  clock.start();
  grid->removeSelectedRows();
  QApplication::processEvents();
  std::printf("remove every tenth row: %lld ms, %d rows left\n",
              static_cast<long long>(clock.elapsed()), model->rowCount());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lorvane::initLocaleFromEnvironment();
  const lorvane::QtTranslations qtTexts(lorvane::messagesLocaleFromEnvironment());
  lorvane::installLookStyle();
  const QStringList args = app.arguments();
  if (args.size() == 3 && args[1] == "--rows") {
    lorvane::TsearchForm w;
    w.show();
    return feedRows(w, args[2].toInt());
  }
  if (args.size() < 4) {
    std::fprintf(stderr,
                 "usage: ui_drive FOLDER TEXT TYPES [--shot FILE.png] [--hold SECONDS] "
                 "[--look light] [--sort COLUMN[:desc]] [--menu ROW] [--failures FILE.png]\n"
                 "       ui_drive --rows N\n");
    return 2;
  }
  QString shot, failuresShot, sort;
  int holdSeconds = 0;
  int menuRow = -1;
  bool lightLook = false;
  for (int i = 4; i + 1 < args.size(); i += 2) {
    if (args[i] == "--shot") shot = args[i + 1];
    if (args[i] == "--hold") holdSeconds = args[i + 1].toInt();
    if (args[i] == "--look") lightLook = args[i + 1] == "light";
    if (args[i] == "--sort") sort = args[i + 1];
    if (args[i] == "--menu") menuRow = args[i + 1].toInt();
    if (args[i] == "--failures") failuresShot = args[i + 1];
  }

  lorvane::TsearchForm w;
  w.show();
  if (lightLook) w.rb2Click();
  auto child = [&](const char* name) { return w.findChild<QWidget*>(QString::fromUtf8(name)); };
  static_cast<QLineEdit*>(child("pathedit"))->setText(args[1]);
  static_cast<QComboBox*>(child("findtxtEdit"))->setEditText(args[2]);
  const QStringList known = {"doc", "docx", "wps", "xls", "xlsx", "pdf", "txt"};
  const char* boxes[] = {"cb1", "cb2", "cb3", "cb4", "cb5", "cb6", "cb51"};
  QStringList custom;
  for (const QString& t : args[3].split(',')) {
    const qsizetype k = known.indexOf(t);
    if (k >= 0)
      static_cast<QAbstractButton*>(child(boxes[k]))->setChecked(true);
    else
      custom.append(t);
  }
  if (!custom.isEmpty()) {
    static_cast<QAbstractButton*>(child("cb52"))->setChecked(true);
    static_cast<QLineEdit*>(child("ext_Edit"))->setText(custom.join(','));
  }

  // The event loop's longest stall: the gap between two ticks of a 5 ms timer.
  QElapsedTimer sinceTick;
  qint64 longestStall = 0;
  QTimer ticker;
  ticker.setInterval(5);
  QObject::connect(&ticker, &QTimer::timeout,
                   [&] { longestStall = std::max(longestStall, sinceTick.restart()); });

  QElapsedTimer runTime;
  QTimer::singleShot(300, [&] {
    sinceTick.start();
    ticker.start();
    runTime.start();
    static_cast<QAbstractButton*>(child("Gobtn"))->click();
    auto* poll = new QTimer(&w);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
      if (w.isRunning()) return;
      poll->stop();
      ticker.stop();
      const qint64 ms = runTime.elapsed();
      auto label = [&](const char* name) {
        return static_cast<QLabel*>(child(name))->text().toStdString();
      };
      std::printf("candidates %s, searched %s, matches %s, run %lld ms, longest stall %lld ms\n",
                  label("Label7").c_str(), label("Label9").c_str(), label("Label5").c_str(),
                  static_cast<long long>(ms), static_cast<long long>(longestStall));
      // Scroll the grid to its end and back: the view must not choke on the rows.
      auto* grid = static_cast<QTableView*>(child("sg1"));
      QElapsedTimer scroll;
      scroll.start();
      grid->scrollToBottom();
      grid->repaint();
      grid->scrollToTop();
      grid->repaint();
      std::printf("grid rows %d, scroll to end and back %lld ms\n", w.resultModel()->rowCount(),
                  static_cast<long long>(scroll.elapsed()));
      if (!sort.isEmpty()) {
        const int column = sort.section(':', 0, 0).toInt();
        clickHeader(grid, column);
        if (sort.endsWith(":desc")) clickHeader(grid, column);
      }
      if (w.resultModel()->rowCount() > 0) grid->selectRow(0);
      if (menuRow >= 0 && menuRow < w.resultModel()->rowCount()) {
        grid->selectRow(menuRow);
        const QRect cell = grid->visualRect(w.resultModel()->index(menuRow, 1));
        const QPoint at(cell.left() + 120, cell.center().y());
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &event);
      }
      QTimer::singleShot(500, [&] {
        if (!shot.isEmpty()) {
          // The context menu is a window of its own: take it from the screen.
          if (menuRow >= 0)
            w.screen()->grabWindow(0, w.x(), w.y(), w.width(), w.height()).save(shot);
          else
            w.grab().save(shot);
        }
        if (!failuresShot.isEmpty()) {
          w.seeErrorClick();
          QTimer::singleShot(500, [&] {
            lorvane::Terrorform* f = w.failureWindow();
            if (f->isVisible()) {
              f->grid()->selectRow(1);
              f->grab().save(failuresShot);
              f->close();
            }
            QTimer::singleShot(holdSeconds * 1000, [&] { w.close(); });
          });
          return;
        }
        QTimer::singleShot(holdSeconds * 1000, [&] { w.close(); });
      });
    });
    poll->start();
  });
  return app.exec();
}
