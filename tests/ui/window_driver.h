// Drives a real search window in a test: its controls by their object names, its
// message boxes (which never block), and a fixture tree of text files.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/drive_roots.h"
#include "ui/result_model.h"
#include "ui/search_window.h"

namespace lorvane::testing {

class WindowDriver {
 public:
  explicit WindowDriver(SettingsStore* settings = nullptr)
      : window(std::make_unique<TsearchForm>(settings)) {
    window->show();
  }
  ~WindowDriver() { discardMessages(); }

  template <typename T>
  T* child(const char* name) const {
    T* w = window->findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QString text(const char* labelName) const { return child<QLabel>(labelName)->text(); }
  void tick(const char* name, bool on = true) { child<QAbstractButton>(name)->setChecked(on); }
  void setEdit(const char* name, const QString& t) { child<QLineEdit>(name)->setText(t); }
  void setFindText(const QString& t) { child<QComboBox>("findtxtEdit")->setEditText(t); }
  void pressRun() { child<QAbstractButton>("Gobtn")->click(); }

  // The text of the message box on screen (closing it), or empty when there is none.
  QString takeMessage() {
    QApplication::processEvents();
    QString text;
    for (QMessageBox* box : window->findChildren<QMessageBox*>("message")) {
      if (!box->isVisible()) continue;
      EXPECT_TRUE(text.isEmpty()) << "more than one message box";
      text = box->text();
      box->close();
    }
    QApplication::processEvents();
    return text;
  }
  void discardMessages() {
    for (QMessageBox* box : window->findChildren<QMessageBox*>("message")) box->close();
  }

  // Waits for the run to end; a run still going after ms fails with the counts.
  ::testing::AssertionResult waitIdle(int ms = 60000) {
    if (QTest::qWaitFor([&] { return !window->isRunning(); }, ms))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the run did not end within " << ms << " ms: candidates "
           << text("Label7").toStdString() << ", searched " << text("Label9").toStdString()
           << ", found " << text("Label5").toStdString();
  }

  // The path history without the root entries listed at start-up.
  static int rootCount() { return static_cast<int>(listDriveRoots().size()); }
  QStringList rememberedPaths() const { return window->pathHistory().mid(rootCount()); }

  ResultModel& grid() const { return *window->resultModel(); }
  QString cell(int row, int column) const {
    return grid().row(row)[static_cast<std::size_t>(column)];
  }

  std::unique_ptr<TsearchForm> window;
};

// A folder of small files, written as given (UTF-8).
class FixtureTree {
 public:
  FixtureTree() { EXPECT_TRUE(dir_.isValid()); }
  QString path() const { return dir_.path(); }
  QString file(const QString& relative) const { return dir_.path() + "/" + relative; }
  void write(const QString& relative, const QByteArray& content) {
    const QString full = file(relative);
    QDir().mkpath(QFileInfo(full).path());
    QFile f(full);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
  }

 private:
  QTemporaryDir dir_;
};

}  // namespace lorvane::testing
