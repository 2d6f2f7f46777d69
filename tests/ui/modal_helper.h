// Answers the modal dialog that a handler opens with exec(), whatever the machine's
// load: the answer waits for the dialog as long as it takes to appear, and a deadline
// catches every way the exchange can go wrong. A dialog that never appears, another
// modal widget in its place, or a dialog that stays open after its answer (the answer
// was refused, or a nested box opened) fails the test with a message saying which, and
// whatever modal widget is open is closed, so the handler's exec() returns and the test
// ends instead of hanging.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace lorvane::testing {

// Long enough for a file dialog to open on a machine busy with other work; only a
// failing exchange ever waits this long.
inline constexpr int kModalDeadlineMs = 20000;

// Closes every modal widget on screen, innermost first.
inline void closeModalWidgets() {
  for (int guard = 0; guard < 16; ++guard) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
    QApplication::processEvents();
  }
}

// Runs open(), which shows a modal Dialog and returns when it has closed; answer runs
// once the dialog is on screen and must close it.
template <typename Dialog>
void answerModal(const std::function<void()>& open, const std::function<void(Dialog*)>& answer,
                 int deadlineMs = kModalDeadlineMs) {
  const char* expected = Dialog::staticMetaObject.className();
  bool answered = false;
  bool failed = false;
  QPointer<Dialog> dialog;
  QElapsedTimer clock;
  clock.start();

  auto fail = [&](const QString& why) {
    if (failed) return;
    failed = true;
    ADD_FAILURE() << why.toStdString();
    closeModalWidgets();
  };

  // Answers the dialog once it is on screen. A timer does not fire again while its
  // slot runs, so the answer cannot re-enter itself through a nested event loop.
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (answered || failed) return;
    auto* shown = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    if (!shown || !shown->isVisible()) return;
    answered = true;
    dialog = shown;
    clock.restart();
    answer(shown);
  });

  // Watches the exchange on a timer of its own, so that it also runs while the answer
  // is blocked in a nested modal loop.
  QTimer watchdog;
  watchdog.setInterval(50);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    if (failed || clock.elapsed() < deadlineMs) return;
    if (!answered) {
      QWidget* other = QApplication::activeModalWidget();
      fail(QString("no %1 opened within %2 ms%3")
               .arg(expected)
               .arg(deadlineMs)
               .arg(other ? QString("; %1 \"%2\" was open instead")
                                .arg(other->metaObject()->className(), other->windowTitle())
                          : QString()));
    } else if (QApplication::activeModalWidget()) {
      QWidget* open = QApplication::activeModalWidget();
      fail(QString("%1 still open %2 ms after its answer (%3 on top)")
               .arg(expected)
               .arg(deadlineMs)
               .arg(open->metaObject()->className()));
    }
  });

  poll.start();
  watchdog.start();
  open();
  poll.stop();
  watchdog.stop();
  if (!answered && !failed) ADD_FAILURE() << "no " << expected << " opened";
  if (!failed && dialog && dialog->isVisible()) {
    ADD_FAILURE() << expected << " still on screen after its handler returned";
    dialog->close();
  }
}

// Types a file's path into a file dialog as a user would: its folder as the dialog's
// folder, its name in the name box. (selectFile() leaves the name box alone while it
// has the keyboard focus, which depends on when the window manager activates the
// dialog.)
inline void typeFileName(QFileDialog* dialog, const QString& path) {
  const QFileInfo info(path);
  dialog->setDirectory(info.absolutePath());
  auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(edit, nullptr) << "the file dialog has no name box";
  edit->setText(info.fileName());
}

}  // namespace lorvane::testing
