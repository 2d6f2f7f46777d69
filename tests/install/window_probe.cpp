// window_probe: loaded into the installed search window with LD_PRELOAD by
// scripts/package_check.sh, it runs one search in it as a user would: it fills in
// the folders, the texts and the type boxes, presses the run button, waits for the
// run to end, writes what the grid shows to a file and closes the window, which
// writes the settings file as on any close. The program is the installed binary,
// unchanged; this library reaches its controls only by their object names.
//   LORVANE_PROBE_FOLDERS  the folder text
//   LORVANE_PROBE_TEXTS    the find text
//   LORVANE_PROBE_TYPES    ","-separated: doc docx wps xls xlsx pdf txt
//   LORVANE_PROBE_OUT      the result file: the path of every grid row, one a line,
//                          then "failures N" from the failure button
// Anything unexpected (no window, a message box instead of a run, a run that has not
// ended after two minutes) ends the process with status 3 and a message on standard
// error, before the window is closed, so no settings file is written either.
#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kDeadlineMs = 120'000;
constexpr int kPollMs = 50;
QDeadlineTimer deadline;

[[noreturn]] void fail(const QString& what) {
  std::fprintf(stderr, "window_probe: %s\n", what.toUtf8().constData());
  std::fflush(stderr);
  std::_Exit(3);
}

QString env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) fail(QStringLiteral("%1 is not set").arg(QString::fromUtf8(name)));
  return QString::fromUtf8(v);
}

template <typename T>
T* control(QWidget* window, const char* name) {
  T* w = window->findChild<T*>(QString::fromUtf8(name));
  if (!w) fail(QStringLiteral("the window has no control named %1").arg(QString::fromUtf8(name)));
  return w;
}

QString visibleMessage(QWidget* window) {
  for (QMessageBox* box : window->findChildren<QMessageBox*>())
    if (box->isVisible()) return box->text();
  return {};
}

// Polls until done() holds, then runs next; fails with what when the deadline passes.
template <typename Done, typename Next>
void waitFor(Done done, const QString& what, Next next) {
  if (done()) {
    next();
    return;
  }
  if (deadline.hasExpired()) fail(what);
  QTimer::singleShot(kPollMs, [done, what, next] { waitFor(done, what, next); });
}

void finish(QWidget* window) {
  QFile out(env("LORVANE_PROBE_OUT"));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
    fail(QStringLiteral("cannot write %1").arg(out.fileName()));
  QAbstractItemModel* grid = control<QTableView>(window, "sg1")->model();
  for (int row = 0; row < grid->rowCount(); ++row)
    out.write(grid->index(row, 1).data().toString().toUtf8() + "\n");
  // The failure button reads "失败 N" after a run.
  const QString failures = control<QAbstractButton>(window, "seeError")->text().section(' ', -1);
  out.write("failures " + failures.toUtf8() + "\n");
  out.close();
  window->close();
}

void search(QWidget* window) {
  control<QLineEdit>(window, "pathedit")->setText(env("LORVANE_PROBE_FOLDERS"));
  control<QComboBox>(window, "findtxtEdit")->setEditText(env("LORVANE_PROBE_TEXTS"));
  const QStringList types = env("LORVANE_PROBE_TYPES").split(',');
  const char* boxes[][2] = {{"doc", "cb1"},  {"docx", "cb2"}, {"wps", "cb3"}, {"xls", "cb4"},
                            {"xlsx", "cb5"}, {"pdf", "cb6"},  {"txt", "cb51"}};
  for (const auto& [type, box] : boxes)
    control<QAbstractButton>(window, box)->setChecked(types.contains(QString::fromUtf8(type)));
  control<QAbstractButton>(window, "cb52")->setChecked(false);  // no custom extensions

  QWidget* spinner = control<QWidget>(window, "Finding");
  control<QAbstractButton>(window, "Gobtn")->click();
  // The run shows its spinner before the click returns; a refused run shows a message.
  if (!spinner->isVisible()) {
    const QString message = visibleMessage(window);
    fail(message.isEmpty() ? QStringLiteral("the run did not start")
                           : QStringLiteral("the run did not start: ") + message);
  }
  waitFor([spinner] { return !spinner->isVisible(); },
          QStringLiteral("the run had not ended after %1 s").arg(kDeadlineMs / 1000),
          [window] { finish(window); });
}

QWidget* searchWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("searchForm") && w->isVisible()) return w;
  return nullptr;
}

void start() {
  deadline = QDeadlineTimer(kDeadlineMs);
  // Queued: runs once the program's event loop does, after it has shown its window.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [] {
        waitFor([] { return searchWindow() != nullptr; },
                QStringLiteral("no search window came up"), [] { search(searchWindow()); });
      },
      Qt::QueuedConnection);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start)
