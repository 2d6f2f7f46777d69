#include "ui/result_model.h"

#include "ui/ui_texts.h"

namespace lorvane {
namespace {
// Rows are handed to the view at most this often during a run.
constexpr int kBatchMs = 60;
}  // namespace

ResultModel::ResultModel(QObject* parent) : QAbstractTableModel(parent) {
  batchTimer_.setSingleShot(true);
  batchTimer_.setInterval(kBatchMs);
  connect(&batchTimer_, &QTimer::timeout, this, &ResultModel::flush);
}

int ResultModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kResultColumnCount;
}

QVariant ResultModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= kResultColumnCount)
    return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return rows_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
    case Qt::TextAlignmentRole:
      switch (index.column()) {
        case kColumnId:
          return int(Qt::AlignCenter);
        case kColumnLastWrite:
          return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
          return int(Qt::AlignLeft | Qt::AlignVCenter);
      }
    default:
      return {};
  }
}

bool ResultModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.column() != kColumnCreate ||
      index.row() >= rowCount())
    return false;
  rows_[static_cast<std::size_t>(index.row())][kColumnCreate] = value.toString();
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

Qt::ItemFlags ResultModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == kColumnCreate) f |= Qt::ItemIsEditable;
  return f;
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= kResultColumnCount)
    return QAbstractTableModel::headerData(section, orientation, role);
  return QString::fromUtf8(ui_text::kResultHeaders[section]);
}

void ResultModel::appendRow(const ResultCells& cells) {
  pending_.push_back(cells);
  if (!batchTimer_.isActive()) batchTimer_.start();
}

void ResultModel::flush() {
  batchTimer_.stop();
  if (pending_.empty()) return;
  const int first = static_cast<int>(rows_.size());
  const int last = first + static_cast<int>(pending_.size()) - 1;
  beginInsertRows({}, first, last);
  rows_.insert(rows_.end(), std::make_move_iterator(pending_.begin()),
               std::make_move_iterator(pending_.end()));
  pending_.clear();
  endInsertRows();
}

void ResultModel::clear() {
  batchTimer_.stop();
  beginResetModel();
  rows_.clear();
  pending_.clear();
  endResetModel();
}

const ResultCells& ResultModel::row(int r) const {
  const auto i = static_cast<std::size_t>(r);
  return i < rows_.size() ? rows_[i] : pending_.at(i - rows_.size());
}

}  // namespace lorvane
