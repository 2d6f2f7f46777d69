#include "ui/failure_window.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

#include "platform/delimited_list.h"
#include "ui/desktop_open.h"
#include "ui/ui_texts.h"

namespace lorvane {
namespace {
constexpr int kColumnWidths[] = {40, 200, 120, 400};
constexpr int kFileColumn = 3;
}  // namespace

std::array<QString, 3> splitFailureEntry(const QString& entry) {
  std::vector<std::u16string> parts = splitDelimited(entry.toStdU16String(), u'|');
  std::array<QString, 3> out;
  if (parts.size() <= 3) {
    for (std::size_t i = 0; i < parts.size(); ++i) out[i] = QString::fromStdU16String(parts[i]);
    return out;
  }
  out[0] = QString::fromStdU16String(parts.front());
  out[2] = QString::fromStdU16String(parts.back());
  for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
    if (i > 1) out[1] += u'|';
    out[1] += QString::fromStdU16String(parts[i]);
  }
  return out;
}

int FailureModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FailureModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 4;
}

QVariant FailureModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= 4) return {};
  if (role != Qt::DisplayRole) return {};
  return rows_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
}

QVariant FailureModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 4)
    return QAbstractTableModel::headerData(section, orientation, role);
  return QString::fromUtf8(ui_text::kFailureHeaders[section]);
}

void FailureModel::setEntries(const std::vector<std::string>& entries) {
  beginResetModel();
  rows_.clear();
  rows_.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto parts = splitFailureEntry(QString::fromStdString(entries[i]));
    rows_.push_back({QString::number(i + 1), parts[0], parts[1], parts[2]});
  }
  endResetModel();
}

Terrorform::Terrorform(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      model_(new FailureModel(this)),
      sg_(new QTableView(this)),
      Button1_(new QPushButton(QString::fromUtf8(ui_text::kCloseButton), this)) {
  setObjectName("errorform");
  setWindowTitle(QString::fromUtf8(ui_text::kFailureCaption));
  setFixedSize(800, 500);
  setModal(true);

  sg_->setObjectName("sg");
  sg_->setModel(model_);
  sg_->setGeometry(0, 0, 800, 457);
  sg_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sg_->setSelectionBehavior(QAbstractItemView::SelectRows);
  sg_->verticalHeader()->hide();
  sg_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  for (int c = 0; c < 4; ++c) sg_->setColumnWidth(c, kColumnWidths[c]);
  connect(sg_, &QTableView::doubleClicked, this, &Terrorform::sgCellDblClick);

  Button1_->setObjectName("Button1");
  Button1_->move(360, 472);
  Button1_->resize(Button1_->sizeHint());
  connect(Button1_, &QPushButton::clicked, this, &QDialog::accept);
}

void Terrorform::fill(const std::vector<std::string>& entries) {
  model_->setEntries(entries);
}

void Terrorform::sgCellDblClick(const QModelIndex& index) {
  if (!index.isValid()) return;
  openWithDesktop(
      model_->data(model_->index(index.row(), kFileColumn), Qt::DisplayRole).toString());
}

}  // namespace lorvane
