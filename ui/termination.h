// Ending the desktop session sends SIGTERM: the window is then closed as its close
// box closes it, so that everything done at close (the settings file) happens, but
// nothing waits for the user any more (no message box: a logout must not hang on
// it). A second SIGTERM ends the program at once.
#pragma once

class QWidget;

namespace lorvane {

// Routes SIGTERM to window->close() on the UI thread, and marks the session as
// ending when the session manager asks the program to save. Call once, from the UI
// thread.
void closeOnTermination(QWidget* window);

// Whether the program is being ended from outside (SIGTERM, or the desktop session
// ending): what would ask the user goes to standard error instead.
bool terminationRequested();

}  // namespace lorvane
