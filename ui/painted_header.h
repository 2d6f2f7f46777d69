// The result grid's column headers, drawn by the program in every look: a light
// blue cell with black lines at its top, bottom and right, and the caption in red.
// The column the rows are sorted by carries a small dark arrow at the top of its
// cell, pointing up for ascending order; the indicator that stands for the natural
// order of the rows draws none.
#pragma once

#include <QHeaderView>

namespace lorvane {

class PaintedHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit PaintedHeader(QWidget* parent = nullptr);
  // The sort indicator that draws no arrow (the rows' natural order).
  void setNaturalOrder(int section, Qt::SortOrder order) {
    naturalSection_ = section;
    naturalOrder_ = order;
  }

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  QSize sectionSizeFromContents(int logicalIndex) const override;

 private:
  int naturalSection_ = -1;
  Qt::SortOrder naturalOrder_ = Qt::AscendingOrder;
};

}  // namespace lorvane
