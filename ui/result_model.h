// The rows of the result grid: five text cells per found file. Rows arrive one by
// one from the worker; they are collected and inserted into the view in batches so
// that a run with 100,000 matches keeps the window smooth.
//
// The rows are kept in the order they were found; the view shows them through a
// permutation (the shown order). Sorting by a column computes one key per row once
// (numbers by value, sizes by bytes, dates by time, file names by a collation key)
// and sorts the permutation; the ID column in ascending order is the found order.
// Rows that arrive while the grid is sorted are put at their sorted place, a batch at
// a time, each run of neighbouring rows in one insertion. An edited creation time
// updates its key for later rows but does not move its row.
#pragma once

#include <QAbstractTableModel>
#include <QCollator>
#include <QCollatorSortKey>
#include <QString>
#include <QTimer>
#include <array>
#include <memory>
#include <vector>

namespace lorvane {

enum ResultColumn {
  kColumnId = 0,         // 1-based number of the row in the found order
  kColumnFileName = 1,   // full path
  kColumnFileSize = 2,   // size text
  kColumnLastWrite = 3,  // modification date-time text
  kColumnCreate = 4,     // creation date-time text, the one editable column
  kResultColumnCount = 5,
};

using ResultCells = std::array<QString, kResultColumnCount>;

class ResultModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ResultModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  // Sorts the shown rows by a column; the found order is kept among equal keys.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  // Sorts by the file name alone (the path's last part), as a file manager does.
  void sortByFileName(Qt::SortOrder order = Qt::AscendingOrder);
  bool sortedByFileName() const { return sortColumn_ == kColumnFileName && byFileName_; }
  // Dragging rows out gives their files' URLs (and the paths as text).
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

  // Appends one row; the view sees it at the next batch (or flush()).
  void appendRow(const ResultCells& cells);
  // Rows held, those still waiting for the view included.
  int totalRows() const { return static_cast<int>(rows_.size() + pending_.size()); }
  // Hands every waiting row to the view now.
  void flush();
  // Removes every row; the sort stays.
  void clear();
  // A row's cells: the shown rows in the shown order, then those waiting for the
  // view in the order they came (0 <= row < totalRows()).
  const ResultCells& row(int r) const;
  // Removes shown rows (positions in the shown order; invalid ones are ignored). The
  // rows left are numbered afresh in their found order.
  void removeRows(std::vector<int> shownRows);
  // Brings back the rows of the last removal, numbered and placed as before; false
  // when there is nothing to undo (no removal, or rows arrived or were sorted since).
  bool undoRemoval();

  int sortColumn() const { return sortColumn_; }
  Qt::SortOrder sortOrder() const { return sortOrder_; }
  // Whether the rows are shown in the order they were found.
  bool inFoundOrder() const { return sortColumn_ == kColumnId && sortOrder_ == Qt::AscendingOrder; }

 private:
  // Computes the sort key of rows_[i] for the sort column (numbers_ or texts_).
  void appendKey(std::size_t i);
  void sortRows(int column, Qt::SortOrder order);
  static QString fileNameOf(const QString& path);
  void rebuildKeys();
  // Whether found row a comes before found row b in the shown order.
  bool before(int a, int b) const;

  std::vector<ResultCells> rows_;  // in the order found
  std::vector<int> order_;         // shown position -> index into rows_
  std::vector<ResultCells> pending_;
  struct Removal {
    std::vector<ResultCells> rows;
    std::vector<int> order;
  };
  std::unique_ptr<Removal> undo_;
  QTimer batchTimer_;

  int sortColumn_ = kColumnId;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  bool byFileName_ = false;  // the file name column sorts by the name alone
  // The keys of the sort column by index into rows_: numbers for the size and date
  // columns (-infinity for a text that is no size or date), collation keys for the
  // file names; both empty for the ID column, whose key is the index itself.
  std::vector<double> numbers_;
  std::vector<QCollatorSortKey> texts_;
  QCollator collator_;
};

}  // namespace lorvane
