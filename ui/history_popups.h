// The two popups of the histories: the path history (a list with check boxes and
// images, and the buttons "选择" and "删除") and the text history for deleting
// (a callout under the text box with a blinking caption and the list).
#pragma once

#include <QFrame>

class QLabel;
class QMouseEvent;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QVariantAnimation;

namespace lorvane {

// Item data: whether a path history entry is a root entry (never written to the
// settings file).
inline constexpr int kRootEntryRole = Qt::UserRole + 1;
// Item data: the entry's image index (PathImage).
inline constexpr int kPathImageRole = Qt::UserRole + 2;
// Image indices of the path history entries.
enum PathImage { kPathImageDrive = 0, kPathImageFolder = 1 };

// A click outside a popup closes it and then reaches what it was aimed at (a button
// is clicked, anything else gets the press), on every platform: some window systems
// drop the click that closes a popup.
// A widget with this property set to true (the button that opens a popup) does not
// get the click: it only closes the popup.
void passOnClosingClick(QWidget* popup, QMouseEvent* event);
inline constexpr const char* kOpensPopupProperty = "opensPopup";

class PathPopup : public QFrame {
  Q_OBJECT
 public:
  explicit PathPopup(QWidget* parent);

  QListWidget* pathbox() const { return pathbox_; }
  QPushButton* selectBtn() const { return selectBtn_; }
  QPushButton* deleteBtn() const { return deleteBtn_; }
  // The height of one entry.
  static constexpr int kEntryHeight = 20;

 signals:
  // The popup closed, by "选择" or by a click elsewhere.
  void closed();

 protected:
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QListWidget* pathbox_;
  QPushButton* selectBtn_;
  QPushButton* deleteBtn_;
};

class FindPopup : public QFrame {
  Q_OBJECT
 public:
  explicit FindPopup(QWidget* parent);

  QListWidget* findbox() const { return findbox_; }
  QLabel* caption() const { return caption_; }
  // Where the callout's pointer sits, from the popup's left edge.
  void setPointerX(int x) { pointerX_ = x; }

  static constexpr int kWidth = 146;
  static constexpr int kHeight = 203;
  static constexpr int kPointerWidth = 23;
  static constexpr int kPointerLength = 11;

 signals:
  void opened();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QLabel* caption_;
  QListWidget* findbox_;
  QVariantAnimation* blink_;
  int pointerX_ = 30;
};

}  // namespace lorvane
