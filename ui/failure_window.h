// The failure window: the entries of the failure log in a five-column grid
// (number, kind, message, reason, file); a double-click or Enter opens the listed
// file. A choice of kind beside the buttons shows only the entries of that kind.
// Created hidden with the search window and shown modally by its failure button.
//
// Every text is shown whole: rows grow to hold their wrapped text, each cell shows
// its text as a tooltip, and the window can be resized. A click on a column header
// sorts by it (the number column restores the log order); the rows shown, in the
// order shown, can be copied (Ctrl+C, the context menu) or saved in the result list
// format.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QSortFilterProxyModel>
#include <array>
#include <string>
#include <vector>

#include "matchers/failure_kind.h"
#include "matchers/failure_log.h"

class QComboBox;
class QHBoxLayout;
class QPushButton;
class QTableView;

namespace lorvane {

// An entry "message|reason|file" cut into its three parts. An entry without "|"
// fills only the message. A reason that itself holds "|" keeps it: the last part is
// the file and everything between the first and the last part is the reason.
std::array<QString, 3> splitFailureEntry(const QString& entry);

// The columns, in order. A further column is one more enumerator here, a header in
// ui_texts.h and a field of FailureRow.
enum FailureColumn {
  kFailureNumber = 0,   // entry number in the log, from 1
  kFailureKind = 1,     // the kind's label (加密, 损坏, ...)
  kFailureMessage = 2,  // first part of the entry
  kFailureReason = 3,   // second part
  kFailureFile = 4,     // third part, the file's full path
  kFailureColumnCount = 5,
};

struct FailureRow {
  int number = 0;
  FailureKind kind = FailureKind::kOther;
  QString kindLabel;
  QString message;
  QString reason;
  QString file;
  const QString* text(int column) const;
};

class FailureModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Data role of the value a column sorts by: the number, or the text.
  static constexpr int kSortRole = Qt::UserRole + 1;

  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  // Rebuilds every row from the entries, in log order.
  void setEntries(const std::vector<FailureEntry>& entries);
  const FailureRow& row(int r) const { return rows_.at(static_cast<std::size_t>(r)); }

 private:
  std::vector<FailureRow> rows_;
};

// The rows as shown: sorted by the column chosen, and filtered by kind (every row
// passes while no kind is chosen).
class FailureRows : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  explicit FailureRows(QObject* parent = nullptr);
  // Shows only the rows of the kind; nullopt shows every row.
  void setKindFilter(std::optional<FailureKind> kind);
  std::optional<FailureKind> kindFilter() const { return kind_; }

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  std::optional<FailureKind> kind_;
};

class Terrorform : public QDialog {
  Q_OBJECT
 public:
  explicit Terrorform(QWidget* parent = nullptr);

  // Fills the grid afresh from the entries, in log order, and counts each kind in
  // the kind choice (the kind chosen stays chosen).
  void fill(const std::vector<FailureEntry>& entries);
  // Entries known only by their text: the kind is told from the text.
  void fill(const std::vector<std::string>& entries);
  QTableView* grid() const { return sg_; }
  FailureModel* model() const { return model_; }
  FailureRows* shownRows() const { return shown_; }
  // "全部类型", then every kind with its count ("加密 (3)"); the item's data is the
  // kind's index in kFailureKinds, -1 for every kind.
  QComboBox* kindChoice() const { return kindBox_; }

  // The given shown rows in the result list format (one line each, numbered from 1
  // in the order given, without line ends).
  std::vector<std::string> listLines(const std::vector<int>& shownRows) const;
  void copySelectedRows() const;
  void copyAllRows() const;
  // "保存列表": asks for a file and writes every shown row to it in the order shown;
  // a file that cannot be written gives a message.
  void savelistClick();
  // The file of a shown row, opened or shown in its folder.
  void openRow(int shownRow) const;
  void showRowInFolder(int shownRow) const;

  QList<int> columnWidths() const;
  // Widths for every column; anything else is ignored.
  void setColumnWidths(const QList<int>& widths);

 private:
  void sgCellDblClick(const QModelIndex& index);
  void showRowMenu(const QPoint& pos);
  QString fileOf(int shownRow) const;

  FailureModel* model_;
  FailureRows* shown_;
  QTableView* sg_;  // the failure grid
  QPushButton* copyButton_;
  QPushButton* saveButton_;
  QPushButton* Button1_;  // closes the window
  // Beside the buttons, right-aligned: the controls that filter the rows.
  QHBoxLayout* filterBar_;
  QComboBox* kindBox_;
};

}  // namespace lorvane
