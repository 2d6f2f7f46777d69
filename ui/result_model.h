// The rows of the result grid: five text cells per found file. Rows arrive one by
// one from the worker; they are collected and inserted into the view in batches so
// that a run with 100,000 matches keeps the window smooth.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QTimer>
#include <array>
#include <vector>

namespace lorvane {

enum ResultColumn {
  kColumnId = 0,         // 1-based row number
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

  // Appends one row; the view sees it at the next batch (or flush()).
  void appendRow(const ResultCells& cells);
  // Rows held, those still waiting for the view included.
  int totalRows() const { return static_cast<int>(rows_.size() + pending_.size()); }
  // Hands every waiting row to the view now.
  void flush();
  // Removes every row.
  void clear();
  // A row's cells (0 <= row < totalRows()).
  const ResultCells& row(int r) const;

 private:
  std::vector<ResultCells> rows_;
  std::vector<ResultCells> pending_;
  QTimer batchTimer_;
};

}  // namespace lorvane
