// Opening a file with the application the desktop associates with its type, and
// showing a file in the desktop's file manager, by local-file URLs and D-Bus (never a
// command line). Tests put their own opener and folder opener in place.
//
// Paths are taken in the grid's form (pathToGridText), so a name that is not UTF-8
// still names its file.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace lorvane {

using FileOpener = std::function<void(const QString& path)>;

// The desktop's answer is not checked: a file that cannot be opened gives no message.
void openWithDesktop(const QString& path);
// Replaces the opener (an empty function restores the desktop's).
void setFileOpener(FileOpener opener);

// Opens the folder that holds the file in the desktop's file manager, with the file
// selected where the file manager offers that (the freedesktop FileManager1 D-Bus
// service); else the folder itself by its URL. Gives no message either.
void showInFolder(const QString& path);
// Replaces the folder opener (an empty function restores the desktop's).
void setFolderOpener(FileOpener opener);

// The file's URL, built from the path's bytes.
QUrl localFileUrl(const QString& path);
// The path as plain text (clipboard, drag): bytes that are not UTF-8 become U+FFFD.
QString pathAsText(const QString& path);

}  // namespace lorvane
