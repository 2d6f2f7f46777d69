// What the status bar says about a run: the candidates counted while the folders are
// walked, the state at the end (finished with its time, stopped with what was
// searched), counts that agree with the grid after a list is loaded or rows are
// removed; and a stop that keeps every row and failure entry delivered before it.
#include <unistd.h>

#include <QDir>
#include <QToolButton>
#include <chrono>
#include <thread>

#include "core/my_thread.h"
#include "matchers/failure_log.h"
#include "ui/list_files.h"
#include "ui/result_view.h"
#include "window_driver.h"

namespace lorvane::testing {
namespace {

QString u8(const char* s) {
  return QString::fromUtf8(s);
}

QString threadName(const QString& task) {
  QFile f("/proc/self/task/" + task + "/comm");
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

QString threadNames() {
  QStringList names;
  for (const QString& t : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    names.append(threadName(t));
  return names.join(", ");
}

// The threads the search started: they keep the program's name, where the toolkit
// names its own threads (which may start at any time).
int threadCount() {
  const QString program = threadName(QString::number(::getpid()));
  int n = 0;
  for (const QString& t : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (threadName(t) == program) ++n;
  return n;
}

TEST(RunState, TheWalkCountShowsAndTheEndSaysHowTheRunEnded) {
  FixtureTree tree;
  tree.write("a.txt", u8("合同").toUtf8());
  WindowDriver d;
  d.setEdit("pathedit", tree.path());
  d.tick("cb51");
  d.setFindText(u8("合同"));
  d.pressRun();
  ASSERT_TRUE(d.window->isRunning());
  // The worker's report during the walk; its own reports reach the window only
  // through the event loop, which has not run since the start.
  d.window->showcollecting(12345);
  EXPECT_EQ(d.text("Label7"), "12345");
  EXPECT_EQ(d.text("runState"), u8("正在查找文件… 12,345"));
  ASSERT_TRUE(d.waitIdle());
  EXPECT_EQ(d.text("Label7"), "1");
  EXPECT_TRUE(d.text("runState").startsWith(u8("完成，用时 ")) &&
              d.text("runState").endsWith(u8(" 秒")))
      << d.text("runState").toStdString();

  // Stopped: the counts so far, and what was searched. What the run had delivered
  // when the stop came is shown with it: the walk's count, or the searched files.
  d.pressRun();
  ASSERT_TRUE(d.window->isRunning());
  d.pressRun();
  EXPECT_FALSE(d.window->isRunning());
  const QString state = d.text("runState");
  EXPECT_TRUE(
      state ==
          u8("已停止：查找文件时停止，已数到 %1 个候选文件，没有搜索文件").arg(d.text("Label7")) ||
      state.startsWith(
          u8("已停止：已搜索 %1 / %2 个文件，用时 ").arg(d.text("Label9"), d.text("Label7"))))
      << state.toStdString();
  ASSERT_TRUE(QTest::qWaitFor([] { return TMyThread::allRunsEnded(); }, 20000))
      << "the stopped worker did not end";
}

TEST(RunState, AStopKeepsEveryRowAndFailureDeliveredBeforeIt) {
  FixtureTree tree;
  for (int i = 0; i < 20; ++i) tree.write(QString("f%1.txt").arg(i), u8("合同").toUtf8());
  WindowDriver d;
  d.setEdit("pathedit", tree.path());
  d.tick("cb51");
  d.setFindText(u8("合同"));
  // A first run to its end, so that whatever threads the program keeps (started on
  // first use) are there when the idle count is taken.
  d.pressRun();
  ASSERT_TRUE(d.waitIdle());
  ASSERT_TRUE(QTest::qWaitFor([] { return TMyThread::allRunsEnded(); }, 20000));
  TMyThread::waitForEnd();
  const int idleThreads = threadCount();
  const QString idleNames = threadNames();
  d.pressRun();
  ASSERT_TRUE(d.window->isRunning());
  // Without this thread's event loop nothing the worker delivers is shown yet: wait
  // for the worker's threads to end, which they do once everything is delivered.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (threadCount() > idleThreads && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_LE(threadCount(), idleThreads)
      << "the worker's threads did not end within 20 s: " << threadNames().toStdString()
      << " (idle: " << idleNames.toStdString() << ")";
  failureLog().add(u8("处理文本文件失败。|读取出错|/x.txt").toStdString());
  d.pressRun();  // stop
  EXPECT_FALSE(d.window->isRunning());
  EXPECT_EQ(d.grid().totalRows(), 20) << "rows delivered before the stop were dropped";
  EXPECT_EQ(d.text("Label5"), "20");
  EXPECT_EQ(d.child<QToolButton>("seeError")->text(), u8("失败 1"))
      << "the stop emptied the failure log";
  EXPECT_TRUE(d.text("runState").startsWith(u8("已停止：已搜索 20 / 20 个文件")))
      << d.text("runState").toStdString();
  ASSERT_TRUE(QTest::qWaitFor([] { return TMyThread::allRunsEnded(); }, 20000))
      << "the stopped worker did not end";
  failureLog().clear();
}

TEST(RunState, CountsAgreeWithTheGridAfterALoadOrARemoval) {
  FixtureTree tree;
  tree.write("list.TXT",
             "1,/a.txt,1 B,2024/1/1,2024/1/1\n2,/b.txt,1 B,2024/1/1,2024/1/1\n"
             "3,/c.txt,1 B,2024/1/1,2024/1/1\n");
  FixtureTree files;
  files.write("one.txt", u8("合同").toUtf8());
  WindowDriver d;
  d.setEdit("pathedit", files.path());
  d.tick("cb51");
  d.setFindText(u8("合同"));
  d.pressRun();
  ASSERT_TRUE(d.waitIdle());
  ASSERT_EQ(d.text("Label5"), "1");
  loadgrid(d.grid(), tree.file("list.TXT"));
  d.grid().flush();
  QApplication::processEvents();
  EXPECT_EQ(d.text("Label5"), "3") << "the count still shows the search before";
  auto* sg1 = d.child<ResultView>("sg1");
  sg1->selectRow(0);
  sg1->removeSelectedRows();
  QApplication::processEvents();
  EXPECT_EQ(d.grid().totalRows(), 2);
  EXPECT_EQ(d.text("Label5"), "2");
}

}  // namespace
}  // namespace lorvane::testing
