#include "ui/desktop_open.h"

#include <QDesktopServices>
#include <QUrl>

namespace lorvane {
namespace {
FileOpener& opener() {
  static FileOpener o;
  return o;
}
}  // namespace

void openWithDesktop(const QString& path) {
  if (path.isEmpty()) return;
  if (opener()) {
    opener()(path);
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void setFileOpener(FileOpener o) {
  opener() = std::move(o);
}

}  // namespace lorvane
