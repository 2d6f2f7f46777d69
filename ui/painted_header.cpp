#include "ui/painted_header.h"

#include <QPainter>

namespace lorvane {
namespace {
const QColor kHeaderFill(0xAF, 0xBF, 0xE8);
const QColor kHeaderText(0xFF, 0x00, 0x00);
constexpr int kHeaderFontPixels = 16;
}  // namespace

PaintedHeader::PaintedHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  QFont f = font();
  f.setPixelSize(kHeaderFontPixels);
  setFont(f);
}

void PaintedHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  if (!rect.isValid()) return;
  painter->save();
  painter->fillRect(rect, kHeaderFill);
  // Top, bottom and right sides of the cell widened one pixel to the left; the left
  // side is the previous cell's right line.
  QRect r = rect.adjusted(-1, 0, 0, 0);
  painter->setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap));
  painter->drawLine(r.topLeft(), r.topRight());
  painter->drawLine(r.bottomLeft(), r.bottomRight());
  painter->drawLine(r.topRight(), r.bottomRight());
  painter->setPen(kHeaderText);
  painter->setFont(font());
  QString caption =
      model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
  painter->drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, caption);
  painter->restore();
}

QSize PaintedHeader::sectionSizeFromContents(int logicalIndex) const {
  QSize s = QHeaderView::sectionSizeFromContents(logicalIndex);
  s.setHeight(qMax(s.height(), fontMetrics().height() + 8));
  return s;
}

}  // namespace lorvane
