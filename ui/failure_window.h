// The failure window: the entries of the failure log in a four-column grid
// (number, message, reason, file); a double-click opens the listed file. Created
// hidden with the search window and shown modally by its failure button.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <array>
#include <string>
#include <vector>

class QPushButton;
class QTableView;

namespace lorvane {

// An entry "message|reason|file" cut into its three parts. An entry without "|"
// fills only the message. A reason that itself holds "|" keeps it: the last part is
// the file and everything between the first and the last part is the reason.
std::array<QString, 3> splitFailureEntry(const QString& entry);

class FailureModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  // Rebuilds every row from the entries, in log order.
  void setEntries(const std::vector<std::string>& entries);

 private:
  std::vector<std::array<QString, 4>> rows_;
};

class Terrorform : public QDialog {
  Q_OBJECT
 public:
  explicit Terrorform(QWidget* parent = nullptr);

  // Fills the grid afresh from the entries.
  void fill(const std::vector<std::string>& entries);
  QTableView* grid() const { return sg_; }
  FailureModel* model() const { return model_; }

 private:
  void sgCellDblClick(const QModelIndex& index);

  FailureModel* model_;
  QTableView* sg_;        // the failure grid
  QPushButton* Button1_;  // closes the window
};

}  // namespace lorvane
