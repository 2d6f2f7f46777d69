// The result grid's column headers, drawn by the program in every look: a light
// blue cell with black lines at its top, bottom and right, and the caption in red.
#pragma once

#include <QHeaderView>

namespace lorvane {

class PaintedHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit PaintedHeader(QWidget* parent = nullptr);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  QSize sectionSizeFromContents(int logicalIndex) const override;
};

}  // namespace lorvane
