#include "ui/termination.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QWidget>
#include <atomic>
#include <csignal>

namespace lorvane {
namespace {

int signalPipe[2] = {-1, -1};
std::atomic<int> terminations{0};
std::atomic<bool> sessionEnding{false};

// Only async-signal-safe work here: one byte down the pipe; the second signal ends
// the program at once (the first one's close may be waiting for a file in progress).
void onTerminate(int signal) {
  if (terminations.fetch_add(1) >= 1) _exit(128 + signal);
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

bool terminationRequested() {
  return terminations.load() > 0 || sessionEnding.load();
}

void closeOnTermination(QWidget* window) {
  // A new window to close: the next signal is a first one again.
  terminations = 0;
  sessionEnding = false;
  if (signalPipe[0] < 0 &&
      ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
    return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, window);
  QPointer<QWidget> target(window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [target] {
    char buf[16];
    while (::read(signalPipe[0], buf, sizeof buf) > 0) {
    }
    if (target) target->close();
  });
  // The session manager asks for the data to be saved before it ends the session.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    QObject::connect(app, &QGuiApplication::commitDataRequest, window,
                     [](QSessionManager&) { sessionEnding = true; });
  struct sigaction sa {};
  sa.sa_handler = onTerminate;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace lorvane
