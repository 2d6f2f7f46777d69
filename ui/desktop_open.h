// Opening a file with the application the desktop associates with its type, by a
// local-file URL (never a command line). Tests put their own opener in place.
#pragma once

#include <QString>
#include <functional>

namespace lorvane {

using FileOpener = std::function<void(const QString& path)>;

// The desktop's answer is not checked: a file that cannot be opened gives no message.
void openWithDesktop(const QString& path);
// Replaces the opener (an empty function restores the desktop's).
void setFileOpener(FileOpener opener);

}  // namespace lorvane
