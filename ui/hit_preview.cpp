#include "ui/hit_preview.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "core/grid_text.h"
#include "hits/hit_format.h"
#include "isolation/hit_helpers.h"
#include "matchers/shared_flags.h"
#include "ui/desktop_open.h"

namespace lorvane {
namespace {

// Hits are handed to the pane in batches: the first at once, then this many at a time.
constexpr std::size_t kBatchSize = 200;

QString moreText(const hits::HitResult& r, int listed) {
  const std::uint64_t shown = static_cast<std::uint64_t>(listed);
  // This also keeps the unsigned subtraction below from wrapping. A total of 1250 with 1000 rows
  // listed leaves 250.
  if (r.total <= shown) return {};
  const std::uint64_t more = r.total - shown;
  return r.totalExact ? QStringLiteral("，另有 %1 处未列出").arg(more)
                      : QStringLiteral("，另有超过 %1 处未列出").arg(more);
}

}  // namespace

// ---- the model ----------------------------------------------------------------

int HitListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant HitListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Row& r = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return r.place + QStringLiteral(": ") + r.context;
    case Qt::ToolTipRole:
      return r.context;
    case kPlaceRole:
      return r.place;
    case kContextRole:
      return r.context;
    case kHitStartRole:
      return r.start;
    case kHitLengthRole:
      return r.length;
    default:
      return {};
  }
}

void HitListModel::clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void HitListModel::append(std::vector<hits::Hit> batch) {
  if (batch.empty()) return;
  const int first = rowCount();
  // The last row is inclusive: 200 hits after 1 row are rows 1 to 200. An empty batch would put
  // the last row before the first, hence the early return.
  beginInsertRows({}, first, first + static_cast<int>(batch.size()) - 1);
  for (const hits::Hit& h : batch) {
    // displayContext sets start to the hit's offset in the text it returns. Offsets count UTF-16
    // units, as QString does, so they carry over unchanged.
    std::size_t start = 0;
    const std::u16string context = hits::displayContext(h, start);
    rows_.push_back({QString::fromStdU16String(hits::placeDisplayText(h.place)),
                     QString::fromStdU16String(context), static_cast<int>(start),
                     static_cast<int>(h.length)});
  }
  endInsertRows();
}

// ---- the delegate ---------------------------------------------------------------

void HitDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  opt.text.clear();
  QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

  const QString place = index.data(HitListModel::kPlaceRole).toString() + QStringLiteral("  ");
  const QString context = index.data(HitListModel::kContextRole).toString();
  const int start = index.data(HitListModel::kHitStartRole).toInt();
  const int length = index.data(HitListModel::kHitLengthRole).toInt();
  const QString before = context.left(start), hit = context.mid(start, length),
                after = context.mid(start + length);

  painter->save();
  QRect r = opt.rect.adjusted(4, 0, -4, 0);
  const QFontMetrics fm(opt.font);
  const bool selected = opt.state & QStyle::State_Selected;
  const QPalette::ColorRole textRole = selected ? QPalette::HighlightedText : QPalette::Text;
  // The place quieter than the text but still readable: two parts text colour, one
  // part background.
  const QColor ink = opt.palette.color(textRole);
  const QColor paper = opt.palette.color(selected ? QPalette::Highlight : QPalette::Base);
  painter->setPen(QColor((2 * ink.red() + paper.red()) / 3, (2 * ink.green() + paper.green()) / 3,
                         (2 * ink.blue() + paper.blue()) / 3));
  painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, place);
  r.setLeft(r.left() + fm.horizontalAdvance(place));
  painter->setPen(opt.palette.color(textRole));
  painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, before);
  r.setLeft(r.left() + fm.horizontalAdvance(before));
  // The hit: bold on a warm highlight that reads in both looks.
  QFont bold = opt.font;
  bold.setBold(true);
  const QFontMetrics bm(bold);
  QRect hitRect = r;
  hitRect.setWidth(bm.horizontalAdvance(hit));
  painter->fillRect(hitRect.adjusted(0, 2, 0, -2), QColor(255, 200, 60));
  painter->setFont(bold);
  painter->setPen(QColor(20, 20, 20));
  painter->drawText(hitRect, Qt::AlignVCenter | Qt::AlignLeft, hit);
  r.setLeft(r.left() + hitRect.width());
  painter->setFont(opt.font);
  painter->setPen(opt.palette.color(textRole));
  painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft,
                    fm.elidedText(after, Qt::ElideRight, r.width()));
  painter->restore();
}

QSize HitDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize s = QStyledItemDelegate::sizeHint(option, index);
  // The height depends on the font alone, never on the hit, which suits the list's uniform item
  // sizes.
  s.setHeight(option.fontMetrics.height() + 6);
  return s;
}

// ---- the pane -------------------------------------------------------------------

struct HitPreview::Batch {
  std::vector<hits::Hit> hits;
  bool last = false;
  hits::HitResult result;  // last: the count and any error (its hits already sent)
};

HitPreview::HitPreview(QWidget* parent) : QWidget(parent) {
  setObjectName("hitPreview");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  status_ = new QLabel(this);
  status_->setObjectName("hitStatus");
  status_->setContentsMargins(6, 2, 6, 2);
  list_ = new QListView(this);
  list_->setObjectName("hitList");
  model_ = new HitListModel(this);
  list_->setModel(model_);
  list_->setItemDelegate(new HitDelegate(list_));
  list_->setUniformItemSizes(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  v->addWidget(status_);
  v->addWidget(list_, 1);
  connect(list_, &QListView::doubleClicked, this, &HitPreview::openChosen);
}

HitPreview::~HitPreview() {
  for (auto& job : jobs_) {
    job->cancel = true;
    if (job->thread.joinable()) job->thread.join();
  }
  endIdleHitHelpers();
}

// Does not wait: the cancelled jobs stay in jobs_ until reapFinished finds them done.
void HitPreview::cancelRunning() {
  ++generation_;  // batches still queued for the earlier search are dropped
  for (auto& job : jobs_) job->cancel = true;
  busy_ = false;
}

void HitPreview::reapFinished() {
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    // A worker sets done as its last step, so the join returns almost at once and the UI thread
    // does not stall. Jobs still running are left for a later call.
    if ((*it)->done.load()) {
      (*it)->thread.join();
      it = jobs_.erase(it);
    } else {
      ++it;
    }
  }
}

void HitPreview::clear() {
  cancelRunning();
  reapFinished();
  model_->clear();
  path_.clear();
  status_->clear();
}

void HitPreview::showHits(const std::string& path, const std::u16string& texts, bool matchCase) {
  clear();
  path_ = path;
  busy_ = true;
  status_->setText(QStringLiteral("正在查找命中位置…"));
  auto job = std::make_unique<Job>();
  Job* raw = job.get();
  const int generation = generation_;
  QPointer<HitPreview> self(this);
  // Queued to the UI thread; dropped there when the pane is gone or shows another file.
  auto post = [self, generation](std::shared_ptr<Batch> batch) {
    QMetaObject::invokeMethod(
        qApp,
        [self, generation, batch] {
          if (self) self->receive(generation, batch);
        },
        Qt::QueuedConnection);
  };
  // The stories the search read: the run's all-text flag.
  const bool allText = allTextFlag.load();
  const OcrSetting ocr = ocrFlag();  // and its recognition of scans
  job->thread = std::thread([raw, path, texts, matchCase, allText, ocr, post, cache = textCache_] {
    hits::HitRequest request;
    request.cache = cache;
    request.texts = texts;
    request.matchCase = matchCase;
    request.allText = allText;
    request.ocr = ocr;
    request.cancel = &raw->cancel;
    auto pending = std::make_shared<Batch>();
    bool first = true;
    request.onHit = [&](const hits::Hit& hit) {
      pending->hits.push_back(hit);
      if (first || pending->hits.size() >= kBatchSize) {
        post(std::move(pending));
        pending = std::make_shared<Batch>();
        first = false;
      }
    };
    hits::HitResult result = findHitsInHelper(path, request);
    result.hits.clear();  // sent already
    pending->last = true;
    pending->result = std::move(result);
    if (!raw->cancel.load()) post(std::move(pending));
    raw->done = true;
  });
  jobs_.push_back(std::move(job));
}

void HitPreview::receive(int generation, std::shared_ptr<Batch> batch) {
  if (generation != generation_) return;
  model_->append(std::move(batch->hits));
  if (!batch->last) {
    status_->setText(QStringLiteral("正在查找命中位置… 已列出 %1 处").arg(model_->rowCount()));
    return;
  }
  busy_ = false;
  const hits::HitResult& r = batch->result;
  if (!r.error.empty()) {
    status_->setText(QStringLiteral("无法列出命中位置：") + QString::fromStdString(r.error));
  } else if (model_->rowCount() == 0) {
    status_->setText(QStringLiteral("没有找到命中位置"));
  } else {
    status_->setText(QStringLiteral("命中 %1 处").arg(model_->rowCount()) +
                     moreText(r, model_->rowCount()));
  }
  // The worker may not have set done yet, as it does so after posting; its Job then stays until a
  // later reap or the destructor.
  reapFinished();
  emit finished();
}

void HitPreview::openChosen(const QModelIndex& index) {
  // path_ is empty once the pane is cleared, so there is no file to open.
  if (!index.isValid() || path_.empty()) return;
  openWithDesktop(QString::fromStdU16String(pathToGridText(path_)));
}

}  // namespace lorvane
