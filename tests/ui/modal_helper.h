// Answers a modal dialog that a handler is about to open with exec(): fn runs once
// the dialog is on screen, and must close it.
#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>

namespace lorvane::testing {

template <typename Dialog>
void whenModal(std::function<void(Dialog*)> fn) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, fn] {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    fn(dialog);
  });
  poll->start();
}

}  // namespace lorvane::testing
