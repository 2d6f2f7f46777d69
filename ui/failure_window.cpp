/*
 * Shows failures in a modal dialog whose table can be sorted and filtered by kind, and from which
 * files are opened, shown in their folder, copied or saved as lines. fill() hands the entries to
 * FailureModel, which splits their text into columns; FailureRows sorts and filters above it, and
 * the table displays that proxy. Row numbers that come from the table are therefore proxy rows and
 * must pass through mapToSource() before they index the model. Copying and saving share
 * listLines(), so both follow the order and the filter on screen.
 */
#include "ui/failure_window.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "core/grid_text.h"
#include "core/result_list.h"
#include "platform/delimited_list.h"
#include "ui/desktop_open.h"
#include "ui/failure_explanations.h"
#include "ui/grid_actions.h"
#include "ui/list_files.h"
#include "ui/looks.h"
#include "ui/path_delegate.h"
#include "ui/ui_texts.h"

namespace lorvane {
namespace {

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 500;
// The file column takes the room that is left.
constexpr int kColumnWidths[] = {40, 70, 150, 330, 260};

QString text8(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// Keys of the grid that the dialog would otherwise take (Enter clicks its default
// button) or that act on whole rows.
// The file column takes the room the other columns leave (at least kMinFileWidth), so
// that a path shows cut in the middle rather than past the window's edge.
constexpr int kMinFileWidth = 160;

// Sums the widths of the other columns and gives the file column the rest of the viewport. If the
// others take 590 of 780 pixels it gets 190; at 700 the rest would be 110, so the minimum of 160
// applies and the table becomes wider than its viewport.
void fitFileColumn(QTableView* grid) {
  int others = 0;
  for (int c = 0; c < kFailureColumnCount; ++c)
    if (c != kFailureFile) others += grid->columnWidth(c);
  grid->setColumnWidth(kFailureFile, qMax(kMinFileWidth, grid->viewport()->width() - others));
}

// Refits the file column whenever the watched viewport is resized. It returns false so that the
// viewport still handles the event itself, and the grid owns it as its QObject parent, so the two
// go together.
class FitFileColumn : public QObject {
 public:
  explicit FitFileColumn(QTableView* grid) : QObject(grid), grid_(grid) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) fitFileColumn(grid_);
    return false;
  }

 private:
  QTableView* grid_;
};

// Handles Enter and the copy shortcut before the table sees them. Returning true consumes the key,
// which keeps Enter from travelling on to the dialog and closing it through the default button.
class GridKeys : public QObject {
 public:
  GridKeys(Terrorform* form, QTableView* grid) : QObject(grid), form_(form), grid_(grid) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The grid has no editor that would want these keys.
    if (watched != grid_ || event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Without a current cell the row is -1, for which fileOf() yields an empty path.
      form_->openRow(grid_->currentIndex().row());
      return true;
    }
    if (key->matches(QKeySequence::Copy)) {
      form_->copySelectedRows();
      return true;
    }
    return false;
  }

 private:
  Terrorform* form_;
  QTableView* grid_;
};

}  // namespace

// Splits an entry into message, reason and file. With more than three parts the first and last
// keep their places and the middle ones are joined again with the separator, so parts a, b, c, d
// give "a", "b|c", "d". With fewer than three, the missing fields at the end stay empty.
std::array<QString, 3> splitFailureEntry(const QString& entry) {
  std::vector<std::u16string> parts = splitDelimited(entry.toStdU16String(), u'|');
  std::array<QString, 3> out;
  if (parts.size() <= 3) {
    for (std::size_t i = 0; i < parts.size(); ++i) out[i] = QString::fromStdU16String(parts[i]);
    return out;
  }
  // At least four parts exist here, so front() and back() are valid and distinct.
  out[0] = QString::fromStdU16String(parts.front());
  out[2] = QString::fromStdU16String(parts.back());
  for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
    if (i > 1) out[1] += u'|';
    out[1] += QString::fromStdU16String(parts[i]);
  }
  return out;
}

// Returns a pointer into the row itself, valid until setEntries() rebuilds the rows. Null stands
// for a column without text of its own, which data() takes to be the number column.
const QString* FailureRow::text(int column) const {
  switch (column) {
    case kFailureKind:
      return &kindLabel;
    case kFailureMessage:
      return &message;
    case kFailureReason:
      return &reason;
    case kFailureFile:
      return &file;
    default:
      return nullptr;
  }
}

int FailureModel::rowCount(const QModelIndex& parent) const {
  // A valid parent means a cell, and cells of a flat table have no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FailureModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kFailureColumnCount;
}

QVariant FailureModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= kFailureColumnCount)
    return {};
  const FailureRow& r = rows_[static_cast<std::size_t>(index.row())];
  const QString* text = r.text(index.column());
  switch (role) {
    case Qt::DisplayRole:
      return text ? *text : QString::number(r.number);
    case kSortRole:
      // The number stays an integer here, so that 10 sorts after 9; as text it would come before
      // it.
      return text ? QVariant(*text) : QVariant(r.number);
    case Qt::ToolTipRole: {
      // The whole text, also where the column is too narrow for it, and what the
      // entry's kind means.
      const QString explanation = failureExplanation(r.kind);
      // The kind cell already shows the label, so its tooltip is the explanation alone.
      if (index.column() == kFailureKind) return explanation;
      QString tip = text ? *text : QString();
      // The number column has no text, so its tooltip starts with the explanation and needs no
      // blank line in front.
      if (!explanation.isEmpty())
        tip += (tip.isEmpty() ? QString() : QStringLiteral("\n\n")) + explanation;
      return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::TextAlignmentRole:
      return int(index.column() == kFailureNumber ? Qt::AlignCenter
                                                  : Qt::AlignLeft | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant FailureModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // The range check also guards the index into kFailureHeaders below.
  if (orientation != Qt::Horizontal || section < 0 || section >= kFailureColumnCount)
    return QAbstractTableModel::headerData(section, orientation, role);
  if (role == Qt::DisplayRole) return text8(ui_text::kFailureHeaders[section]);
  if (role == Qt::InitialSortOrderRole) return int(Qt::AscendingOrder);
  return QAbstractTableModel::headerData(section, orientation, role);
}

// Replaces the rows inside a model reset, which makes the proxy and the table drop their old row
// mappings. The number is the entry's position counted from 1 and is stored in the row, so it
// stays with its entry under sorting and filtering.
void FailureModel::setEntries(const std::vector<FailureEntry>& entries) {
  beginResetModel();
  rows_.clear();
  rows_.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // In the grid's form, so that a file name that is not UTF-8 still names its file
    // (opened, shown in its folder, saved) byte for byte.
    const FailureEntry& e = entries[i];
    auto parts = splitFailureEntry(QString::fromStdU16String(pathToGridText(e.text)));
    rows_.push_back({static_cast<int>(i + 1), e.kind, text8(failureKindLabel(e.kind)), parts[0],
                     parts[1], parts[2]});
  }
  endResetModel();
}

// Sorting reads kSortRole rather than the displayed text; the case and locale settings affect the
// text columns, while the number column compares as integers.
FailureRows::FailureRows(QObject* parent) : QSortFilterProxyModel(parent) {
  setSortRole(FailureModel::kSortRole);
  setSortCaseSensitivity(Qt::CaseInsensitive);
  setSortLocaleAware(true);
}

// An empty optional shows every kind. The new value must be stored before the invalidation,
// because filterAcceptsRow() reads it when the rows are tested again.
void FailureRows::setKindFilter(std::optional<FailureKind> kind) {
  if (kind == kind_) return;
  kind_ = kind;
  invalidateRowsFilter();
}

bool FailureRows::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  if (!kind_ || sourceParent.isValid()) return true;
  // The cast is unchecked, so the source model of this proxy has to be a FailureModel.
  const auto* rows = static_cast<const FailureModel*>(sourceModel());
  return sourceRow < rows->rowCount() && rows->row(sourceRow).kind == *kind_;
}

// Builds the widgets with the dialog as parent, then moves them into the inner area once that
// exists. Several steps depend on order: the models are chained before the table's columns are
// set, and the sort indicator is placed before sorting is turned on.
Terrorform::Terrorform(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      model_(new FailureModel(this)),
      shown_(new FailureRows(this)),
      sg_(new QTableView(this)),
      copyButton_(new QPushButton(text8(ui_text::kCopyRows), this)),
      saveButton_(new QPushButton(text8(ui_text::kSaveList), this)),
      Button1_(new QPushButton(text8(ui_text::kCloseButton), this)),
      filterBar_(new QHBoxLayout),
      kindBox_(new QComboBox(this)) {
  setObjectName("errorform");
  setWindowTitle(text8(ui_text::kFailureCaption));
  setModal(true);
  setSizeGripEnabled(true);

  // Everything but the size grip lies in the window's own area, which the looks
  // restyle; message boxes and file dialogs opened over the window keep the
  // platform's look.
  auto* area = new QWidget(this);
  area->setObjectName("errorArea");
  markOwnArea(area);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(area);
  auto* v = new QVBoxLayout(area);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  shown_->setSourceModel(model_);
  sg_->setObjectName("sg");
  sg_->setParent(area);
  sg_->setModel(shown_);
  sg_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sg_->setSelectionBehavior(QAbstractItemView::SelectRows);
  sg_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  sg_->setWordWrap(true);
  sg_->setTextElideMode(Qt::ElideNone);
  sg_->verticalHeader()->hide();
  // Rows grow to hold their wrapped text.
  sg_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  sg_->horizontalHeader()->setStretchLastSection(true);
  // The file's path on one line, cut in the middle so that its name stays in sight,
  // in the room the window has.
  sg_->setItemDelegateForColumn(kFailureFile, new PathDelegate(sg_));
  sg_->horizontalHeader()->setStretchLastSection(false);
  // The filter sits on the viewport, not the table, because the width is computed from the
  // viewport, which also changes when a vertical scroll bar appears without the window being
  // resized.
  sg_->viewport()->installEventFilter(new FitFileColumn(sg_));
  // When the user drags another column, the file column gives up or takes the difference. Its own
  // resize must be skipped, since fitFileColumn() causes that signal and would call itself again.
  connect(sg_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section) {
    if (section != kFailureFile) fitFileColumn(sg_);
  });
  for (int c = 0; c < kFailureColumnCount; ++c) sg_->setColumnWidth(c, kColumnWidths[c]);
  // setSortingEnabled() sorts at once by the current indicator, so setting it first makes the list
  // open in the order of the entries.
  sg_->horizontalHeader()->setSortIndicator(kFailureNumber, Qt::AscendingOrder);
  sg_->setSortingEnabled(true);
  sg_->setContextMenuPolicy(Qt::CustomContextMenu);
  sg_->installEventFilter(new GridKeys(this, sg_));
  connect(sg_, &QTableView::doubleClicked, this, &Terrorform::sgCellDblClick);
  connect(sg_, &QWidget::customContextMenuRequested, this, &Terrorform::showRowMenu);
  v->addWidget(sg_, 1);

  // Below the grid: copy and save at the left, "关闭" in the middle, the filter bar at
  // the right.
  auto* bottom = new QGridLayout;
  bottom->setContentsMargins(8, 6, 8, 6);
  // Equal stretch on both outer columns keeps the middle one centred as the window widens.
  bottom->setColumnStretch(0, 1);
  bottom->setColumnStretch(2, 1);
  auto* actions = new QHBoxLayout;
  for (QPushButton* b : {copyButton_, saveButton_}) {
    b->setParent(area);
    // Push buttons in a dialog are auto-default, so one with the focus would take Enter from the
    // close button.
    b->setAutoDefault(false);
    actions->addWidget(b);
  }
  actions->addStretch(1);
  copyButton_->setObjectName("copyRows");
  copyButton_->setToolTip(text8(ui_text::kCopyRowsHint));
  saveButton_->setObjectName("saveRows");
  saveButton_->setToolTip(text8(ui_text::kSaveRowsHint));
  // With nothing selected, the button copies the rows now shown.
  connect(copyButton_, &QPushButton::clicked, this,
          [this] { selectedRows(sg_).empty() ? copyAllRows() : copySelectedRows(); });
  connect(saveButton_, &QPushButton::clicked, this, &Terrorform::savelistClick);
  bottom->addLayout(actions, 0, 0);
  Button1_->setObjectName("Button1");
  Button1_->setParent(area);
  Button1_->setDefault(true);
  connect(Button1_, &QPushButton::clicked, this, &QDialog::accept);
  bottom->addWidget(Button1_, 0, 1);
  filterBar_->addStretch(1);
  kindBox_->setObjectName("kindFilter");
  kindBox_->setParent(area);
  kindBox_->setToolTip(text8(ui_text::kKindFilterHint));
  kindBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Item data is an index into kFailureKinds, with -1 for no filter. Because this item comes
  // first, kind k sits at position k + 1, which fill() relies on when it rewrites the labels.
  kindBox_->addItem(text8(ui_text::kAllKinds), -1);
  for (std::size_t k = 0; k < kFailureKinds.size(); ++k)
    kindBox_->addItem(text8(failureKindLabel(kFailureKinds[k])), static_cast<int>(k));
  connect(kindBox_, &QComboBox::currentIndexChanged, this, [this](int item) {
    const int k = kindBox_->itemData(item).toInt();
    shown_->setKindFilter(k >= 0 && k < static_cast<int>(kFailureKinds.size())
                              ? std::optional(kFailureKinds[static_cast<std::size_t>(k)])
                              : std::nullopt);
  });
  filterBar_->addWidget(kindBox_);
  bottom->addLayout(filterBar_, 0, 2);
  v->addLayout(bottom);

  resize(kWindowWidth, kWindowHeight);
}

// Loads the entries and puts a count behind each kind in the filter box. The chosen filter stays
// in force, and the counts cover the entries given, not the rows shown.
void Terrorform::fill(const std::vector<FailureEntry>& entries) {
  model_->setEntries(entries);
  std::array<int, kFailureKinds.size()> counts{};
  // Counts are stored by the enum's value but read back by position in kFailureKinds, so that
  // array must list the kinds in the order of their values, starting at 0.
  for (const FailureEntry& e : entries) ++counts[static_cast<std::size_t>(e.kind)];
  for (std::size_t k = 0; k < kFailureKinds.size(); ++k)
    kindBox_->setItemText(
        static_cast<int>(k + 1),
        QString("%1 (%2)").arg(text8(failureKindLabel(kFailureKinds[k]))).arg(counts[k]));
}

// For entries without a kind: derives one from the entry's text, then follows the same path as the
// other overload.
void Terrorform::fill(const std::vector<std::string>& entries) {
  std::vector<FailureEntry> withKinds;
  withKinds.reserve(entries.size());
  for (const std::string& e : entries) withKinds.push_back({e, failureKindOfEntry(e)});
  fill(withKinds);
}

// Takes a row as displayed and maps it back to the model. A row out of range, such as the -1 of a
// click beside the rows, gives an empty string.
QString Terrorform::fileOf(int shownRow) const {
  if (shownRow < 0 || shownRow >= shown_->rowCount()) return {};
  return model_->row(shown_->mapToSource(shown_->index(shownRow, 0)).row()).file;
}

void Terrorform::openRow(int shownRow) const {
  openWithDesktop(fileOf(shownRow));
}

void Terrorform::showRowInFolder(int shownRow) const {
  showInFolder(fileOf(shownRow));
}

void Terrorform::sgCellDblClick(const QModelIndex& index) {
  if (index.isValid()) openRow(index.row());
}

// Formats the given displayed rows as list lines, numbered afresh from 1: rows numbered 5 and 9 in
// the table come out as 1 and 2. Unlike fileOf() it makes no range check, so the callers must pass
// rows that exist now.
std::vector<std::string> Terrorform::listLines(const std::vector<int>& shownRows) const {
  std::vector<std::string> lines;
  lines.reserve(shownRows.size());
  int number = 0;
  for (int shownRow : shownRows) {
    const FailureRow& r = model_->row(shown_->mapToSource(shown_->index(shownRow, 0)).row());
    // Reverses pathToGridText() from setEntries(), so the lines carry the original bytes of a
    // name.
    auto bytes = [](const QString& text) { return gridTextToPath(text.toStdU16String()); };
    lines.push_back(formatListLine(++number, {bytes(r.message), bytes(r.reason), bytes(r.file)}));
  }
  return lines;
}

namespace {
QString joinLines(const std::vector<std::string>& lines) {
  QStringList texts;
  // The clipboard takes text, so the bytes are decoded as UTF-8 here; savelistClick() passes the
  // byte strings on undecoded.
  for (const std::string& l : lines) texts.append(QString::fromStdString(l));
  return texts.join('\n');
}
}  // namespace

void Terrorform::copySelectedRows() const {
  const std::vector<int> rows = selectedRows(sg_);
  // An empty selection leaves the clipboard as it was.
  if (!rows.empty()) copyToClipboard(joinLines(listLines(rows)));
}

// Copies the rows that pass the filter, in their displayed order, rather than every entry of the
// model.
void Terrorform::copyAllRows() const {
  std::vector<int> rows(static_cast<std::size_t>(shown_->rowCount()));
  for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = static_cast<int>(r);
  if (!rows.empty()) copyToClipboard(joinLines(listLines(rows)));
}

// Asks for a file name and writes the displayed rows to it, so an active kind filter also limits
// what is saved.
void Terrorform::savelistClick() {
  QFileDialog* dialog = makeListDialog(this, QFileDialog::AcceptSave);
  connect(dialog, &QFileDialog::filterSelected, dialog,
          [dialog](const QString& filter) { savetypechange(dialog, filter); });
  dialog->selectFile(text8(ui_text::kFailureListFile));
  const bool chosen = dialog->exec() == QDialog::Accepted;
  // The name has to be read before the dialog is deleted; value(0) gives an empty string if
  // nothing is selected, which ends the save like a cancel.
  const QString fileName = dialog->selectedFiles().value(0);
  delete dialog;
  if (!chosen || fileName.isEmpty()) return;
  std::vector<int> rows(static_cast<std::size_t>(shown_->rowCount()));
  for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = static_cast<int>(r);
  try {
    writeListLines(fileName.toStdString(), listLines(rows));
  } catch (const ResultListError& e) {
    // open() returns at once, so the box lives on the heap and deletes itself when closed.
    auto* box = new QMessageBox(QMessageBox::NoIcon, text8(ui_text::kWindowCaption),
                                QString::fromUtf8(e.what()), QMessageBox::Ok, this);
    box->setObjectName("message");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  }
}

// Builds the menu for the clicked position. Away from the rows it still appears, with the actions
// that need a row disabled; copying all rows depends just on something being shown.
void Terrorform::showRowMenu(const QPoint& pos) {
  const int row = menuRow(sg_, pos);
  const bool onRow = row >= 0;
  const QString file = fileOf(row);
  QMenu* menu = rowMenu(sg_, "failureMenu");
  auto add = [&](const char* text, bool enabled, auto action) {
    QAction* a = menu->addAction(text8(text));
    a->setEnabled(enabled);
    connect(a, &QAction::triggered, this, action);
    return a;
  };
  // The path is captured by value, because popup() returns before an action is chosen and the row
  // number could then mean another file.
  add(ui_text::kOpenFile, onRow && !file.isEmpty(), [file] {
    openWithDesktop(file);
  })->setShortcut(QKeySequence(Qt::Key_Return));
  add(ui_text::kOpenFolder, onRow && !file.isEmpty(), [file] { showInFolder(file); });
  menu->addSeparator();
  add(ui_text::kCopyRows, onRow, [this] { copySelectedRows(); })->setShortcut(QKeySequence::Copy);
  add(ui_text::kCopyAllRows, shown_->rowCount() > 0, [this] { copyAllRows(); });
  // A scroll area reports the menu position in viewport coordinates, so it is the viewport that
  // maps it to the screen.
  menu->popup(sg_->viewport()->mapToGlobal(pos));
}

QList<int> Terrorform::columnWidths() const {
  QList<int> widths;
  for (int c = 0; c < kFailureColumnCount; ++c) widths.append(sg_->columnWidth(c));
  return widths;
}

// Applies widths in the form columnWidths() returns. A list of another length is ignored as a
// whole, and a width of zero or less leaves its column unchanged, so it cannot be hidden this way.
void Terrorform::setColumnWidths(const QList<int>& widths) {
  if (widths.size() != kFailureColumnCount) return;
  for (int c = 0; c < kFailureColumnCount; ++c)
    if (widths[c] > 0) sg_->setColumnWidth(c, widths[c]);
  // The file column's given width does not last: it is computed again from the room the others
  // leave.
  fitFileColumn(sg_);
}

}  // namespace lorvane
