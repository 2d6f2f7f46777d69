#include "ui/result_view.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QResizeEvent>

#include "ui/desktop_open.h"
#include "ui/grid_actions.h"
#include "ui/painted_header.h"
#include "ui/path_delegate.h"
#include "ui/result_model.h"
#include "ui/ui_texts.h"

namespace lorvane {

ResultView::ResultView(ResultModel* model, QWidget* parent) : QTableView(parent), model_(model) {
  auto* header = new PaintedHeader(this);
  header->setNaturalOrder(kColumnId, Qt::AscendingOrder);  // the found order
  header->setSectionsClickable(true);
  setHorizontalHeader(header);
  setModel(model);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setDefaultDropAction(Qt::CopyAction);
  // Before sorting is switched on, which sorts at once by the header's indicator.
  horizontalHeader()->setSortIndicator(model->sortColumn(), model->sortOrder());
  setSortingEnabled(true);
  // Paths cut in the middle keep the file name in sight; the model's tooltip has it all.
  setItemDelegateForColumn(kColumnFileName, new PathDelegate(this));
  // The header's menu: sort by the file name alone, or by the whole path.
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(header, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    headerMenu(horizontalHeader()->mapToGlobal(at))->popup(horizontalHeader()->mapToGlobal(at));
  });
}

QMenu* ResultView::headerMenu(const QPoint&) {
  auto* menu = new QMenu(this);
  menu->setObjectName("headerMenu");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addAction(QString::fromUtf8(ui_text::kSortByFileName), this,
                  [this] { sortByFileName(Qt::AscendingOrder); });
  menu->addAction(QString::fromUtf8(ui_text::kSortByFileNameDesc), this,
                  [this] { sortByFileName(Qt::DescendingOrder); });
  menu->addAction(QString::fromUtf8(ui_text::kSortByPath), this,
                  [this] { sortByColumn(kColumnFileName, Qt::AscendingOrder); });
  return menu;
}

void ResultView::sortByFileName(Qt::SortOrder order) {
  model_->sortByFileName(order);
  // The indicator shows the column without sorting again by the whole path.
  QHeaderView* header = horizontalHeader();
  const bool blocked = header->blockSignals(true);
  header->setSortIndicator(kColumnFileName, order);
  header->blockSignals(blocked);
  header->viewport()->update();
}

void ResultView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  fitPathColumn();
}

void ResultView::fitPathColumn() {
  int others = 0;
  for (int c = 0; c < model_->columnCount(); ++c)
    if (c != kColumnFileName && !isColumnHidden(c)) others += columnWidth(c);
  setColumnWidth(kColumnFileName, qMax(kPathColumnWidth, viewport()->width() - others));
}

// Does no range check, so callers pass rows below totalRows(). Two rows give "a\nb", without a
// line break at the end.
QString ResultView::pathLines(const std::vector<int>& rows) const {
  QStringList paths;
  paths.reserve(static_cast<qsizetype>(rows.size()));
  for (int r : rows) paths.append(pathAsText(model_->row(r)[kColumnFileName]));
  return paths.join('\n');
}

// With no current row, currentIndex().row() is -1 and nothing happens. The limit is rowCount(), so
// rows still waiting for a batch are left out.
void ResultView::openRow(int row) const {
  if (row >= 0 && row < model_->rowCount()) openWithDesktop(model_->row(row)[kColumnFileName]);
}

void ResultView::showRowInFolder(int row) const {
  if (row >= 0 && row < model_->rowCount()) showInFolder(model_->row(row)[kColumnFileName]);
}

void ResultView::copySelectedPaths() const {
  const std::vector<int> rows = selectedRows(this);
  if (!rows.empty()) copyToClipboard(pathLines(rows));
}

void ResultView::copyAllPaths() const {
  // Waiting rows are missing from rowCount() and would be left out of the copy.
  model_->flush();
  std::vector<int> rows(static_cast<std::size_t>(model_->rowCount()));
  for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = static_cast<int>(r);
  if (!rows.empty()) copyToClipboard(pathLines(rows));
}

void ResultView::removeSelectedRows() {
  model_->removeRows(selectedRows(this));
}

void ResultView::keyPressEvent(QKeyEvent* event) {
  if (state() != QAbstractItemView::EditingState) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      openRow(currentIndex().row());
      return;
    }
    if (event->matches(QKeySequence::Copy)) {
      copySelectedPaths();
      return;
    }
    if (event->matches(QKeySequence::Delete)) {
      removeSelectedRows();
      return;
    }
    if (event->matches(QKeySequence::Undo)) {
      model_->undoRemoval();
      return;
    }
  }
  QTableView::keyPressEvent(event);
}

void ResultView::contextMenuEvent(QContextMenuEvent* event) {
  const bool byKey = event->reason() == QContextMenuEvent::Keyboard;
  // The keyboard gives no useful pointer position, so the current cell's centre stands in, in
  // viewport coordinates like event->pos().
  const QPoint pos = byKey ? visualRect(currentIndex()).center() : event->pos();
  const int row = menuRow(this, pos);
  const bool onRow = row >= 0;
  QMenu* menu = rowMenu(this, "resultMenu");
  auto add = [&](const char* text, bool enabled, auto action) {
    QAction* a = menu->addAction(QString::fromUtf8(text));
    a->setEnabled(enabled);
    connect(a, &QAction::triggered, this, action);
    return a;
  };
  // The row's path is taken now: rows may arrive and move while the menu is open.
  const QString path = onRow ? model_->row(row)[kColumnFileName] : QString();
  add(ui_text::kOpenFile, onRow, [path] {
    openWithDesktop(path);
  })->setShortcut(QKeySequence(Qt::Key_Return));
  add(ui_text::kOpenFolder, onRow, [path] { showInFolder(path); });
  menu->addSeparator();
  // Unlike the two entries above, copying and removing read the selection when the entry is
  // chosen.
  add(ui_text::kCopyPath, onRow, [this] { copySelectedPaths(); })->setShortcut(QKeySequence::Copy);
  add(ui_text::kCopyAllPaths, model_->rowCount() > 0, [this] { copyAllPaths(); });
  menu->addSeparator();
  add(ui_text::kRemoveFromList, onRow, [this] {
    removeSelectedRows();
  })->setShortcut(QKeySequence::Delete);
  menu->popup(byKey ? viewport()->mapToGlobal(pos) : event->globalPos());
  event->accept();
}

}  // namespace lorvane
