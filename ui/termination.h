// Ending the desktop session sends SIGTERM: the window is then closed as its close
// box closes it, so that everything done at close (the settings file) happens.
#pragma once

class QWidget;

namespace lorvane {

// Routes SIGTERM to window->close() on the UI thread. Call once, from the UI thread.
void closeOnTermination(QWidget* window);

}  // namespace lorvane
