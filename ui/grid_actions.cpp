/*
 * Row helpers for item views: they read the selection as plain row numbers, settle which row a
 * right-click acts on, and create the menu, which the caller fills and shows.
 */
#include "ui/grid_actions.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QMenu>
#include <algorithm>

namespace lorvane {

std::vector<int> selectedRows(const QAbstractItemView* view) {
  std::vector<int> rows;
  const QItemSelectionModel* selection = view->selectionModel();
  if (!selection) return rows;
  // Ranges rather than one index per cell: selecting 100,000 rows stays cheap.
  for (const QItemSelectionRange& range : selection->selection())
    for (int r = range.top(); r <= range.bottom(); ++r) rows.push_back(r);
  // A row can lie in several ranges, and unique drops only neighbouring repeats, so the sort must
  // come first: 4, 2, 4 becomes 2, 4.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

int menuRow(QAbstractItemView* view, const QPoint& pos) {
  const QModelIndex at = view->indexAt(pos);
  QItemSelectionModel* selection = view->selectionModel();
  if (!at.isValid()) {
    selection->clearSelection();
    return -1;
  }
  // NoUpdate moves the current index alone, so several selected rows stay selected for the menu.
  if (selection->isRowSelected(at.row(), at.parent()))
    selection->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
  else
    selection->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  return at.row();
}

QMenu* rowMenu(QAbstractItemView* view, const char* objectName) {
  auto* menu = new QMenu(view);
  menu->setObjectName(QString::fromLatin1(objectName));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  return menu;
}

void copyToClipboard(const QString& text) {
  QApplication::clipboard()->setText(text);
}

}  // namespace lorvane
