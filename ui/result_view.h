// The result grid's view: rows are selected whole, several at a time; Enter opens the
// current row's file as a double-click does; Ctrl+C copies the selected rows' paths,
// Delete removes them from the list (Ctrl+Z brings them back); a context menu offers the same and
// the file's folder; the selected rows can be dragged out as file URLs; a click on a column header
// sorts by it (the ID column restores the found order).
#pragma once

#include <QTableView>

class QMenu;
#include <vector>

namespace lorvane {

class ResultModel;

class ResultView : public QTableView {
  Q_OBJECT
 public:
  ResultView(ResultModel* model, QWidget* parent);

  ResultModel* resultModel() const { return model_; }
  // The paths of the given shown rows, one per line.
  QString pathLines(const std::vector<int>& rows) const;
  // The menu's actions, also reachable by keys.
  void openRow(int row) const;
  void showRowInFolder(int row) const;
  void copySelectedPaths() const;
  void copyAllPaths() const;
  void removeSelectedRows();
  // Sorts by the file name alone (the header's menu).
  void sortByFileName(Qt::SortOrder order);
  // The header's menu (not shown).
  QMenu* headerMenu(const QPoint& at);

  // The path column takes the room the other columns leave, never less than its
  // designed width.
  void fitPathColumn();
  static constexpr int kPathColumnWidth = 550;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  ResultModel* model_;
};

}  // namespace lorvane
