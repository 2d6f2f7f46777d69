/*
 * Opens files and folders through the desktop. Paths arrive in the grid's form, are turned back
 * into the file system's bytes, and from these into file URLs. Opening and showing first look for
 * a replacement function, which gets the path unchanged and takes over entirely. Showing a file
 * asks the file manager over D-Bus and falls back to opening the folder.
 */
#include "ui/desktop_open.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDesktopServices>

#include "core/grid_text.h"

namespace lorvane {
namespace {

constexpr const char* kFileManagerService = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";

// Returned by reference so that the setter can assign to it; an empty function means that no
// replacement is set.
FileOpener& opener() {
  static FileOpener o;
  return o;
}

FileOpener& folderOpener() {
  static FileOpener o;
  return o;
}

QUrl urlOfBytes(const std::string& bytes) {
  return QUrl::fromEncoded("file://" + QByteArray::fromStdString(bytes).toPercentEncoding("/"),
                           QUrl::StrictMode);
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // "/x" lies in "/", where cutting at the slash would leave an empty string; "/a/b" gives "/a".
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Whether a file manager answers on the session bus, running or started on demand.
bool fileManagerOnBus(QDBusConnection& bus) {
  if (!bus.isConnected() || !bus.interface()) return false;
  const QString service = QString::fromLatin1(kFileManagerService);
  if (bus.interface()->isServiceRegistered(service)) return true;
  const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
  return activatable.isValid() && activatable.value().contains(service);
}

}  // namespace

QUrl localFileUrl(const QString& path) {
  return urlOfBytes(gridTextToPath(path.toStdU16String()));
}

QString pathAsText(const QString& path) {
  return QString::fromStdString(gridTextToPath(path.toStdU16String()));
}

void openWithDesktop(const QString& path) {
  if (path.isEmpty()) return;
  if (opener()) {
    opener()(path);
    return;
  }
  QDesktopServices::openUrl(localFileUrl(path));
}

void setFileOpener(FileOpener o) {
  opener() = std::move(o);
}

void showInFolder(const QString& path) {
  if (path.isEmpty()) return;
  if (folderOpener()) {
    folderOpener()(path);
    return;
  }
  const std::string bytes = gridTextToPath(path.toStdU16String());
  // Worked out before the call because the reply handler keeps its own copy and runs after this
  // function has returned.
  const QUrl folder = urlOfBytes(folderOf(bytes));
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!fileManagerOnBus(bus)) {
    QDesktopServices::openUrl(folder);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kFileManagerService), QString::fromLatin1(kFileManagerPath),
      QString::fromLatin1(kFileManagerService), QStringLiteral("ShowItems"));
  call << QStringList{urlOfBytes(bytes).toString(QUrl::FullyEncoded)} << QString();
  // Asynchronous: a slow file manager does not hold up the window; one that answers
  // with an error gets the folder opened the plain way.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                   [folder](QDBusPendingCallWatcher* w) {
                     if (w->isError()) QDesktopServices::openUrl(folder);
                     // The watcher has no parent and is still emitting its signal here, so its
                     // deletion is left to the event loop.
                     w->deleteLater();
                   });
}

void setFolderOpener(FileOpener o) {
  folderOpener() = std::move(o);
}

}  // namespace lorvane
