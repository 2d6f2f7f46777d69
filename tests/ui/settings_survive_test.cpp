// Settings that survive: a close forced from outside (SIGTERM, a logout) never waits
// on a message box, also when the settings cannot be written; two windows open at
// once keep each other's history entries; a first start ticks the standard types.
#include <fcntl.h>
#include <unistd.h>

#include <QCheckBox>
#include <QFile>
#include <csignal>

#include "ui/ini_settings_store.h"
#include "ui/termination.h"
#include "window_driver.h"

namespace lorvane::testing {
namespace {

// Standard error into a file while it lives.
class CapturedStderr {
 public:
  explicit CapturedStderr(const QString& file) : path_(file) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int fd = ::open(file.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~CapturedStderr() { restore(); }
  QString text() {
    restore();
    QFile f(path_);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  QString path_;
  int saved_ = -1;
};

// The home folder cannot take the settings (here a folder stands where the file
// goes, which also holds for root); SIGTERM closes the window, and the error goes to
// standard error, not into a message box.
TEST(SettingsSurvive, SigtermWithUnwritableSettingsShowsNoMessageBox) {
  FixtureTree dir;
  ASSERT_TRUE(QDir().mkpath(dir.file("lorvane.ini")));
  IniSettingsStore store(dir.file("lorvane.ini"));
  auto window = std::make_unique<TsearchForm>(&store);
  window->show();
  closeOnTermination(window.get());
  bool modalSeen = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      modalSeen = true;
      modal->close();
    }
  });
  watch.start(5);
  CapturedStderr err(dir.file("stderr.txt"));
  ::raise(SIGTERM);  // once: a second one ends the process
  const bool closed = QTest::qWaitFor([&] { return !window->isVisible(); }, 10000);
  watch.stop();
  const QString said = err.text();
  ASSERT_TRUE(closed) << "SIGTERM did not close the window within 10 s";
  EXPECT_TRUE(terminationRequested());
  EXPECT_FALSE(modalSeen) << "a modal box came up at SIGTERM";
  EXPECT_TRUE(said.contains(dir.file("lorvane.ini"))) << said.toStdString();
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->isVisible() && w->isModal()) << w->metaObject()->className();
  std::signal(SIGTERM, SIG_DFL);  // a test runner's SIGTERM must end this process again
}

TEST(SettingsSurvive, TwoWindowsAtOnceKeepEachOthersHistories) {
  FixtureTree dir;
  dir.write("lorvane.ini", "; my notes\n[FIND_HISTORY]\nfind0=old\n[MINE]\nx=1\n");
  IniSettingsStore first(dir.file("lorvane.ini")), second(dir.file("lorvane.ini"));
  WindowDriver a(&first), b(&second);
  a.window->addfindhistory("from a");
  a.window->addpathhistory("/srv/from-a");
  b.window->addfindhistory("from b");
  b.window->addpathhistory("/srv/from-b");
  a.window->close();
  b.window->close();  // the one closed last used to win
  WindowDriver again(&first);
  auto* box = again.child<QComboBox>("findtxtEdit");
  QStringList texts;
  for (int i = 0; i < box->count(); ++i) texts.append(box->itemText(i));
  EXPECT_EQ(texts, (QStringList{"old", "from b", "from a"}));
  EXPECT_EQ(again.rememberedPaths(), (QStringList{"/srv/from-b", "/srv/from-a"}));
  QFile f(dir.file("lorvane.ini"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(text.startsWith("; my notes\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("[MINE]\nx=1\n")) << text.toStdString();
}

TEST(SettingsSurvive, AFirstStartTicksTheSevenStandardTypes) {
  FixtureTree dir;
  IniSettingsStore store(dir.file("lorvane.ini"));
  {
    WindowDriver d(&store);
    for (const char* cb : {"cb1", "cb2", "cb3", "cb4", "cb5", "cb6", "cb51"})
      EXPECT_TRUE(d.child<QCheckBox>(cb)->isChecked()) << cb;
    EXPECT_FALSE(d.child<QCheckBox>("cb52")->isChecked());
    d.tick("cb1", false);
    d.window->close();
  }
  // Later starts take the ticks as kept.
  WindowDriver d(&store);
  EXPECT_FALSE(d.child<QCheckBox>("cb1")->isChecked());
  EXPECT_TRUE(d.child<QCheckBox>("cb2")->isChecked());
}

}  // namespace
}  // namespace lorvane::testing
