// ui_drive: runs one search in the real search window and reports how it went, for
// screenshots and for measuring how the window copes with large runs.
//   ui_drive FOLDER TEXT TYPES [--shot FILE.png] [--hold SECONDS] [--look light]
// TYPES: ","-separated extensions; doc docx wps xls xlsx pdf txt tick their boxes,
// anything else goes to the custom box. Prints the counts, the run's duration and
// the longest stretch during which the event loop could not serve a 5 ms timer.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <cstdio>

#include "platform/locale_settings.h"
#include "ui/result_model.h"
#include "ui/search_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lorvane::initLocaleFromEnvironment();
  const QStringList args = app.arguments();
  if (args.size() < 4) {
    std::fprintf(stderr,
                 "usage: ui_drive FOLDER TEXT TYPES [--shot FILE.png] [--hold SECONDS] "
                 "[--look light]\n");
    return 2;
  }
  QString shot;
  int holdSeconds = 0;
  bool lightLook = false;
  for (int i = 4; i + 1 < args.size(); i += 2) {
    if (args[i] == "--shot") shot = args[i + 1];
    if (args[i] == "--hold") holdSeconds = args[i + 1].toInt();
    if (args[i] == "--look") lightLook = args[i + 1] == "light";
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
      if (w.resultModel()->rowCount() > 0) grid->selectRow(0);
      QTimer::singleShot(300, [&] {
        if (!shot.isEmpty()) w.grab().save(shot);
        QTimer::singleShot(holdSeconds * 1000, [&] { w.close(); });
      });
    });
    poll->start();
  });
  return app.exec();
}
