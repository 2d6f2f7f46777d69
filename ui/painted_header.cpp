#include "ui/painted_header.h"

#include <QPainter>

namespace lorvane {
namespace {
const QColor kHeaderFill(0xAF, 0xBF, 0xE8);
// A dark red: pure red reads at only 2.2:1 on the header's light blue, this at 4.9:1.
const QColor kHeaderText(0x99, 0x00, 0x00);
const QColor kArrow(0x30, 0x30, 0x30);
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
  // Example: a cell covering x = 100 to 199 gets its lines from 99 to 199, so they join the
  // previous cell's right line at 99.
  painter->setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap));
  painter->drawLine(r.topLeft(), r.topRight());
  painter->drawLine(r.bottomLeft(), r.bottomRight());
  painter->drawLine(r.topRight(), r.bottomRight());
  painter->setPen(kHeaderText);
  painter->setFont(font());
  QString caption =
      model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
  painter->drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, caption);
  // Both section and direction have to match to hide the arrow: if the natural order is section 0
  // ascending, section 0 descending still shows one. The initial section -1 matches no cell.
  if (isSortIndicatorShown() && logicalIndex == sortIndicatorSection() &&
      !(logicalIndex == naturalSection_ && sortIndicatorOrder() == naturalOrder_)) {
    // A small triangle centred at the top, above the caption.
    const qreal cx = rect.center().x() + 0.5, top = rect.top() + 2.0;
    const qreal half = 4.0, height = 4.0;
    const bool up = sortIndicatorOrder() == Qt::AscendingOrder;
    // For ascending order the tip is at the top and the base 4 pixels lower; descending swaps the
    // two.
    const QPointF tip(cx, up ? top : top + height);
    const QPointF left(cx - half, up ? top + height : top);
    const QPointF right(cx + half, up ? top + height : top);
    const QPointF arrow[] = {tip, left, right};
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(kArrow);
    painter->drawPolygon(arrow, 3);
  }
  painter->restore();
}

QSize PaintedHeader::sectionSizeFromContents(int logicalIndex) const {
  QSize s = QHeaderView::sectionSizeFromContents(logicalIndex);
  // A font 19 pixels high needs a cell of at least 27.
  s.setHeight(qMax(s.height(), fontMetrics().height() + 8));
  return s;
}

}  // namespace lorvane
