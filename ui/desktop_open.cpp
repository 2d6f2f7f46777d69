#include "ui/desktop_open.h"

#include <QDesktopServices>
#include <QUrl>

#include "core/grid_text.h"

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
  // The URL is built from the path's bytes, so that a name that is not UTF-8 (held in
  // the grid's form, see pathToGridText) still names its file.
  const std::string bytes = gridTextToPath(path.toStdU16String());
  QDesktopServices::openUrl(QUrl::fromEncoded(
      "file://" + QByteArray::fromStdString(bytes).toPercentEncoding("/"), QUrl::StrictMode));
}

void setFileOpener(FileOpener o) {
  opener() = std::move(o);
}

}  // namespace lorvane
