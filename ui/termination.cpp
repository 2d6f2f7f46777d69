/*
 * Turns SIGTERM into an ordinary window close: the handler only writes a byte to a socket pair,
 * whose other end wakes the Qt event loop.
 */
#include "ui/termination.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <csignal>

namespace lorvane {
namespace {

int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte down the pipe.
void onTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

void closeOnTermination(QWidget* window) {
  // On failure no handler is installed, so SIGTERM keeps its previous effect.
  if (signalPipe[0] < 0 &&
      ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
    return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, window);
  QPointer<QWidget> target(window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [target] {
    char buf[16];
    // Drains until the non-blocking read fails; leftover bytes would fire the notifier again.
    while (::read(signalPipe[0], buf, sizeof buf) > 0) {
    }
    if (target) target->close();
  });
  struct sigaction sa {};
  sa.sa_handler = onTerminate;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace lorvane
