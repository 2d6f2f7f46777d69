// What the two grids (results and failures) share for acting on their rows: the
// selected rows, the row a context menu is for, and the clipboard.
#pragma once

#include <QPoint>
#include <QString>
#include <vector>

class QAbstractItemView;
class QMenu;

namespace lorvane {

// The rows of the view's selection in the shown order.
std::vector<int> selectedRows(const QAbstractItemView* view);
// The row a context menu at pos (viewport coordinates) is for, made current: a row
// outside the selection becomes the selection, as in a file manager; a row inside it
// keeps the selection. -1 (and the selection cleared) where no row is.
int menuRow(QAbstractItemView* view, const QPoint& pos);
// A popup menu for the view that deletes itself when closed; shown with popup(),
// so that no nested event loop runs while it is open.
QMenu* rowMenu(QAbstractItemView* view, const char* objectName);
// Puts the text on the clipboard.
void copyToClipboard(const QString& text);

}  // namespace lorvane
