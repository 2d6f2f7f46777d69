#include "ui/result_model.h"

#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <limits>
#include <numeric>

#include "core/grid_text.h"
#include "platform/date_time.h"
#include "ui/desktop_open.h"
#include "ui/ui_texts.h"

namespace lorvane {
namespace {
// Rows are handed to the view at most this often during a run.
constexpr int kBatchMs = 60;
// Removals of more separate runs of rows than this are done as one reset.
constexpr std::size_t kRemovalsOneByOne = 32;
// The key of text that does not convert. It sorts below every finite value and equals itself, so
// such rows come first in ascending order and stay in found order among themselves.
constexpr double kNoValue = -std::numeric_limits<double>::infinity();

double sizeKey(const QString& text) {
  try {
    return static_cast<double>(strtosize(text.toStdString()));
  } catch (const ConversionError&) {
    return kNoValue;
  }
}

double dateKey(const QString& text) {
  return textToDateTime(text.toStdString()).value_or(kNoValue);
}

}  // namespace

ResultModel::ResultModel(QObject* parent) : QAbstractTableModel(parent) {
  batchTimer_.setSingleShot(true);
  batchTimer_.setInterval(kBatchMs);
  connect(&batchTimer_, &QTimer::timeout, this, &ResultModel::flush);
  // File names sort as a file manager sorts them: by the user's language ("file2"
  // before "file10", Chinese names by their reading). The C locale has no collation
  // of its own: the program's language, Chinese, stands in.
  QLocale language;
  if (language.language() == QLocale::C) language = QLocale(QLocale::Chinese, QLocale::China);
  collator_.setLocale(language);
  collator_.setNumericMode(true);
}

int ResultModel::rowCount(const QModelIndex& parent) const {
  // Rows still waiting in pending_ are not counted: views may know only of rows that were
  // announced to them.
  return parent.isValid() ? 0 : static_cast<int>(order_.size());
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
      return row(index.row())[static_cast<std::size_t>(index.column())];
    case Qt::ToolTipRole:
      // The whole path, which the column may show cut in the middle.
      if (index.column() == kColumnFileName) return row(index.row())[kColumnFileName];
      return {};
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
  const auto found = static_cast<std::size_t>(order_[static_cast<std::size_t>(index.row())]);
  rows_[found][kColumnCreate] = value.toString();
  // Keys exist only for the column sorted by, so an edit needs a new key only when that is this
  // column.
  if (sortColumn_ == kColumnCreate) numbers_[found] = dateKey(rows_[found][kColumnCreate]);
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

Qt::ItemFlags ResultModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  if (index.column() == kColumnCreate) f |= Qt::ItemIsEditable;
  return f;
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kResultColumnCount)
    return QAbstractTableModel::headerData(section, orientation, role);
  if (role == Qt::DisplayRole) return QString::fromUtf8(ui_text::kResultHeaders[section]);
  // A first click on a header sorts upwards.
  if (role == Qt::InitialSortOrderRole) return int(Qt::AscendingOrder);
  return QAbstractTableModel::headerData(section, orientation, role);
}

void ResultModel::appendRow(const ResultCells& cells) {
  undo_.reset();  // the rows kept for undo would drop this one
  pending_.push_back(cells);
  if (!batchTimer_.isActive()) batchTimer_.start();
}

void ResultModel::appendKey(std::size_t i) {
  const ResultCells& cells = rows_[i];
  switch (sortColumn_) {
    case kColumnFileName:
      texts_.push_back(collator_.sortKey(byFileName_ ? fileNameOf(cells[kColumnFileName])
                                                     : cells[kColumnFileName]));
      break;
    case kColumnFileSize:
      numbers_.push_back(sizeKey(cells[kColumnFileSize]));
      break;
    case kColumnLastWrite:
    case kColumnCreate:
      numbers_.push_back(dateKey(cells[static_cast<std::size_t>(sortColumn_)]));
      break;
    default:
      break;  // the ID column: the index is the key
  }
}

void ResultModel::rebuildKeys() {
  // Both lists are emptied, as at most one is in use for a column. removeRows relies on the unused
  // one being empty.
  numbers_.clear();
  texts_.clear();
  if (sortColumn_ == kColumnFileName)
    texts_.reserve(rows_.size());
  else if (sortColumn_ != kColumnId)
    numbers_.reserve(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) appendKey(i);
}

// Compares two indices into rows_, not shown row numbers. Different rows never compare equal, so
// std::sort, which is not stable, still gives one definite result.
bool ResultModel::before(int a, int b) const {
  const auto i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b);
  int c = 0;
  if (sortColumn_ == kColumnFileName)
    c = texts_[i].compare(texts_[j]);
  else if (sortColumn_ != kColumnId)
    c = numbers_[i] < numbers_[j] ? -1 : numbers_[j] < numbers_[i] ? 1 : 0;
  else
    c = a < b ? -1 : a > b ? 1 : 0;
  // Turned round before the tie is broken: rows 3 and 7 with equal sizes appear as 3, 7 in both
  // directions.
  if (sortOrder_ == Qt::DescendingOrder) c = -c;
  // Equal keys keep the found order.
  return c != 0 ? c < 0 : a < b;
}

void ResultModel::flush() {
  batchTimer_.stop();
  if (pending_.empty()) return;
  const std::size_t first = rows_.size();
  rows_.insert(rows_.end(), std::make_move_iterator(pending_.begin()),
               std::make_move_iterator(pending_.end()));
  pending_.clear();
  // The keys have to be there before the comparisons below can look at the new rows.
  for (std::size_t i = first; i < rows_.size(); ++i) appendKey(i);

  if (inFoundOrder()) {
    // New rows have the highest indices, so in found order they belong at the end. The last row
    // given to Qt is inclusive, hence the -1.
    beginInsertRows({}, static_cast<int>(first), static_cast<int>(rows_.size()) - 1);
    for (std::size_t i = first; i < rows_.size(); ++i) order_.push_back(static_cast<int>(i));
    endInsertRows();
    return;
  }
  // Sorted: the batch in shown order, each row's place among the rows shown so far,
  // and one insertion per run of rows that share a place.
  std::vector<int> added(rows_.size() - first);
  std::iota(added.begin(), added.end(), static_cast<int>(first));
  auto less = [this](int a, int b) { return before(a, b); };
  std::sort(added.begin(), added.end(), less);
  std::vector<std::size_t> places(added.size());
  auto from = order_.begin();
  for (std::size_t k = 0; k < added.size(); ++k) {
    // The batch is sorted, so no row belongs before the place of the one ahead of it, and each
    // search starts from there.
    from = std::upper_bound(from, order_.end(), added[k], less);
    places[k] = static_cast<std::size_t>(from - order_.begin());
  }
  // The places were measured before anything was inserted, so each is shifted by the rows added so
  // far. With 10, 20, 30 shown and 15, 17, 25 new, the places are 1, 1, 2: the first two go in as
  // rows 1 to 2, then 25 at 2 + 2 = 4.
  std::size_t inserted = 0;
  for (std::size_t k = 0; k < added.size();) {
    std::size_t end = k + 1;
    while (end < added.size() && places[end] == places[k]) ++end;
    const std::size_t at = places[k] + inserted;
    const std::size_t count = end - k;
    beginInsertRows({}, static_cast<int>(at), static_cast<int>(at + count) - 1);
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(at),
                  added.begin() + static_cast<std::ptrdiff_t>(k),
                  added.begin() + static_cast<std::ptrdiff_t>(end));
    endInsertRows();
    inserted += count;
    k = end;
  }
}

void ResultModel::clear() {
  undo_.reset();
  batchTimer_.stop();
  beginResetModel();
  rows_.clear();
  order_.clear();
  pending_.clear();
  numbers_.clear();
  texts_.clear();
  endResetModel();
}

const ResultCells& ResultModel::row(int r) const {
  const auto i = static_cast<std::size_t>(r);
  // Numbers past the shown rows reach the waiting ones in order of arrival: with 5 shown, row 5 is
  // the first waiting. Beyond those, at() throws. The reference holds only until the rows next
  // change.
  return i < order_.size() ? rows_[static_cast<std::size_t>(order_[i])]
                           : pending_.at(i - order_.size());
}

void ResultModel::sort(int column, Qt::SortOrder order) {
  byFileName_ = false;
  sortRows(column, order);
}

void ResultModel::sortByFileName(Qt::SortOrder order) {
  byFileName_ = true;
  sortRows(kColumnFileName, order);
}

QString ResultModel::fileNameOf(const QString& path) {
  return path.mid(path.lastIndexOf(u'/') + 1);
}

bool ResultModel::undoRemoval() {
  if (!undo_ || !pending_.empty()) return false;
  beginResetModel();
  rows_ = std::move(undo_->rows);
  order_ = std::move(undo_->order);
  undo_.reset();
  rebuildKeys();
  endResetModel();
  return true;
}

void ResultModel::sortRows(int column, Qt::SortOrder order) {
  if (column < 0 || column >= kResultColumnCount) return;
  undo_.reset();  // the shown order kept for undo would undo the sort as well
  flush();
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  sortColumn_ = column;
  sortOrder_ = order;
  rebuildKeys();
  std::vector<int> sorted(rows_.size());
  std::iota(sorted.begin(), sorted.end(), 0);
  std::sort(sorted.begin(), sorted.end(), [this](int a, int b) { return before(a, b); });
  // Selections and the current cell follow their rows.
  std::vector<int> placeOf(rows_.size());
  for (std::size_t p = 0; p < sorted.size(); ++p)
    placeOf[static_cast<std::size_t>(sorted[p])] = static_cast<int>(p);
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex& i : from) {
    const int found = order_[static_cast<std::size_t>(i.row())];
    to.append(index(placeOf[static_cast<std::size_t>(found)], i.column()));
  }
  changePersistentIndexList(from, to);
  order_ = std::move(sorted);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ResultModel::removeRows(std::vector<int> shownRows) {
  std::sort(shownRows.begin(), shownRows.end());
  shownRows.erase(std::unique(shownRows.begin(), shownRows.end()), shownRows.end());
  std::erase_if(shownRows, [this](int r) { return r < 0 || r >= rowCount(); });
  if (shownRows.empty()) return;
  // Kept for one undo: the rows in their found order and the shown order.
  undo_ = std::make_unique<Removal>(Removal{rows_, order_});
  std::vector<bool> gone(rows_.size(), false);
  for (int r : shownRows)
    gone[static_cast<std::size_t>(order_[static_cast<std::size_t>(r)])] = true;
  std::size_t runs = 1;
  for (std::size_t k = 1; k < shownRows.size(); ++k)
    if (shownRows[k] != shownRows[k - 1] + 1) ++runs;
  // Each removal moves every selection range and persistent index below it: rows
  // scattered over a large list (every tenth row of 100,000) are removed in one reset.
  const bool reset = runs > kRemovalsOneByOne;
  if (reset) {
    beginResetModel();
    std::size_t next = 0, left = 0;
    for (std::size_t shown = 0; shown < order_.size(); ++shown) {
      if (next < shownRows.size() && static_cast<std::size_t>(shownRows[next]) == shown) {
        ++next;
        continue;
      }
      order_[left++] = order_[shown];
    }
    order_.resize(left);
  } else {
    // Each run of neighbouring rows in one removal, from the bottom up.
    for (std::size_t k = shownRows.size(); k > 0;) {
      std::size_t start = k - 1;
      while (start > 0 && shownRows[start - 1] == shownRows[start] - 1) --start;
      const int first = shownRows[start], last = shownRows[k - 1];
      beginRemoveRows({}, first, last);
      order_.erase(order_.begin() + first, order_.begin() + last + 1);
      endRemoveRows();
      k = start;
    }
  }
  // Close the gaps in the found order; the shown rows stay where they are.
  std::vector<int> newIndex(rows_.size(), -1);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (gone[i]) continue;
    newIndex[i] = static_cast<int>(kept);
    if (kept != i) {
      rows_[kept] = std::move(rows_[i]);
      if (!numbers_.empty()) numbers_[kept] = numbers_[i];
      if (!texts_.empty()) texts_[kept] = texts_[i];
    }
    ++kept;
  }
  rows_.resize(kept);
  if (!numbers_.empty()) numbers_.resize(kept);
  if (!texts_.empty())
    texts_.erase(texts_.begin() + static_cast<std::ptrdiff_t>(kept), texts_.end());
  for (int& found : order_) found = newIndex[static_cast<std::size_t>(found)];
  for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i][kColumnId] = QString::number(i + 1);
  for (std::size_t i = 0; i < pending_.size(); ++i)
    pending_[i][kColumnId] = QString::number(rows_.size() + i + 1);
  if (reset)
    endResetModel();
  else if (!order_.empty())
    emit dataChanged(index(0, kColumnId), index(rowCount() - 1, kColumnId), {Qt::DisplayRole});
}

QStringList ResultModel::mimeTypes() const {
  return {QStringLiteral("text/uri-list"), QStringLiteral("text/plain")};
}

QMimeData* ResultModel::mimeData(const QModelIndexList& indexes) const {
  std::vector<int> shown;
  // Views pass one index per selected cell, so a row can occur once for each of its columns; below
  // it is reduced to one entry, in shown order.
  for (const QModelIndex& i : indexes)
    if (i.isValid() && i.row() < rowCount()) shown.push_back(i.row());
  std::sort(shown.begin(), shown.end());
  shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
  // Without data Qt's views start no drag.
  if (shown.empty()) return nullptr;
  QList<QUrl> urls;
  QStringList paths;
  for (int r : shown) {
    const QString& path = row(r)[kColumnFileName];
    urls.append(localFileUrl(path));
    paths.append(pathAsText(path));
  }
  auto* mime = new QMimeData;
  mime->setUrls(urls);
  mime->setText(paths.join('\n'));
  return mime;
}

}  // namespace lorvane
