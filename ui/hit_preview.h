// The preview pane below the result grid: the hits of the chosen file, each as its place
// and the text around it with the hit highlighted. The hits are found on a thread of
// their own when a row is chosen (by the reader helpers, isolation/hit_helpers.h: a
// reader that crashes or hangs costs one line here); choosing another row cancels that
// search, so the grid never waits. A double-click on a hit opens the file as the grid does.
//
// Threading: the widget lives on the UI thread; each search runs on its own thread and
// hands its hits back through queued calls, which a later search makes stale.
#pragma once

#include <QAbstractListModel>
#include <QLabel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cache/text_cache.h"
#include "hits/hit.h"

namespace lorvane {

// The listed hits of one file.
class HitListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  // Roles beyond the display text: the place, the context made fit for one line,
  // the hit's start and length in it.
  enum Role { kPlaceRole = Qt::UserRole + 1, kContextRole, kHitStartRole, kHitLengthRole };

  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  void clear();
  void append(std::vector<hits::Hit> batch);

 private:
  struct Row {
    QString place, context;
    int start, length;
  };
  std::vector<Row> rows_;
};

// Paints a hit as its place, then the context with the hit on a highlight.
class HitDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class HitPreview : public QWidget {
  Q_OBJECT

 public:
  explicit HitPreview(QWidget* parent = nullptr);
  ~HitPreview() override;  // cancels the searches still running and waits for them

  // Starts listing the hits of path (as the file system has it) for the search's
  // texts; the search of the previous file, if still running, is cancelled.
  void showHits(const std::string& path, const std::u16string& texts, bool matchCase);
  // Empties the pane and cancels its search.
  void clear();
  // The text cache the search fills: a file it read shows its hits from there at once.
  // Empty: every file is read.
  void setTextCache(std::shared_ptr<cache::TextCache> textCache) {
    textCache_ = std::move(textCache);
  }

  // For tests and the status line: what is shown.
  bool busy() const { return busy_; }
  int listedHits() const { return model_->rowCount(); }
  QString statusText() const { return status_->text(); }
  const std::string& path() const { return path_; }
  QListView* list() const { return list_; }

 signals:
  // The search of the file shown has ended (also with an error or no hit).
  void finished();

 private:
  std::shared_ptr<cache::TextCache> textCache_;
  struct Job {
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::thread thread;
  };
  struct Batch;

  void receive(int generation, std::shared_ptr<Batch> batch);
  void cancelRunning();
  void reapFinished();
  void openChosen(const QModelIndex& index);

  QLabel* status_;
  QListView* list_;
  HitListModel* model_;
  std::string path_;
  int generation_ = 0;
  bool busy_ = false;
  std::vector<std::unique_ptr<Job>> jobs_;  // the current one last
};

}  // namespace lorvane
