/*
 * Draws the button pictures with vector shapes. A picture function takes a transparent pixmap,
 * scales the painter so that its coordinates run from 0 to 48, and paints its shapes from back to
 * front. buttonImage picks the function and the pixel size for an index. Pixmaps need a running
 * GUI application, so none may be requested before it exists.
 */
#include "ui/button_images.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace lorvane {
namespace {

QPixmap blank(int size) {
  QPixmap pm(size, size);
  // A new pixmap has undefined content; without the fill, the area around the shapes could show
  // garbage.
  pm.fill(Qt::transparent);
  return pm;
}

// All drawing happens on a 48-unit square, scaled to the image's size.
void prepare(QPainter& p, int size) {
  p.setRenderHint(QPainter::Antialiasing);
  // Pen widths scale too: at size 96 the factor is 2, so a 1.5-unit outline becomes 3 pixels wide.
  p.scale(size / 48.0, size / 48.0);
}

QPixmap openFolder(int size) {
  QPixmap pm = blank(size);
  QPainter p(&pm);
  prepare(p, size);
  p.setPen(QPen(QColor("#8a5a12"), 1.5));
  p.setBrush(QColor("#e9a93a"));
  QPainterPath back;
  back.moveTo(4, 12);
  back.lineTo(18, 12);
  back.lineTo(22, 16);
  back.lineTo(40, 16);
  back.lineTo(40, 40);
  back.lineTo(4, 40);
  back.closeSubpath();
  p.drawPath(back);
  p.setBrush(QColor("#f7cf6b"));
  // The front flap shares its lower corners with the back and is painted over it, leaving the tab
  // and upper edge visible.
  QPainterPath front;
  front.moveTo(4, 40);
  front.lineTo(11, 22);
  front.lineTo(46, 22);
  front.lineTo(40, 40);
  front.closeSubpath();
  p.drawPath(front);
  return pm;
}

QPixmap play(int size) {
  QPixmap pm = blank(size);
  QPainter p(&pm);
  prepare(p, size);
  // The gradient's centre lies up and left of the circle's centre at (24, 24), which puts the
  // highlight there and darkens the lower right.
  QRadialGradient g(20, 18, 30);
  g.setColorAt(0, QColor("#7ee07e"));
  g.setColorAt(1, QColor("#1f8a2c"));
  p.setPen(QPen(QColor("#15561d"), 1.5));
  p.setBrush(g);
  p.drawEllipse(QRectF(3, 3, 42, 42));
  // The pen is switched off so that the white symbol does not get the circle's dark outline.
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  QPolygonF tri;
  tri << QPointF(19, 13) << QPointF(36, 24) << QPointF(19, 35);
  p.drawPolygon(tri);
  return pm;
}

QPixmap stop(int size) {
  QPixmap pm = blank(size);
  QPainter p(&pm);
  prepare(p, size);
  QRadialGradient g(20, 18, 30);
  g.setColorAt(0, QColor("#ff8a7a"));
  g.setColorAt(1, QColor("#b3261e"));
  p.setPen(QPen(QColor("#6e1410"), 1.5));
  p.setBrush(g);
  p.drawEllipse(QRectF(3, 3, 42, 42));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(16, 16, 16, 16), 2, 2);
  return pm;
}

QPixmap openList(int size) {
  QPixmap pm = blank(size);
  QPainter p(&pm);
  prepare(p, size);
  p.setPen(QPen(QColor("#3b4a6b"), 1.5));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(10, 4, 26, 34));
  p.setPen(QPen(QColor("#7d8cb0"), 1.5));
  // Gives five lines, at y = 11, 16, 21, 26 and 31, all inside the page, which spans 4 to 38.
  for (int y = 11; y <= 31; y += 5) p.drawLine(QPointF(14, y), QPointF(32, y));
  // An arrow into the page: the list comes in.
  p.setPen(QPen(QColor("#1f6fd1"), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(QPointF(40, 44), QPointF(40, 28));
  p.drawLine(QPointF(34, 34), QPointF(40, 28));
  p.drawLine(QPointF(46, 34), QPointF(40, 28));
  return pm;
}

QPixmap saveList(int size) {
  QPixmap pm = blank(size);
  QPainter p(&pm);
  prepare(p, size);
  p.setPen(QPen(QColor("#1c2d4f"), 1.5));
  p.setBrush(QColor("#3f64a8"));
  QPainterPath disk;
  disk.moveTo(6, 6);
  disk.lineTo(36, 6);
  disk.lineTo(42, 12);
  disk.lineTo(42, 42);
  disk.lineTo(6, 42);
  disk.closeSubpath();
  p.drawPath(disk);
  p.setBrush(QColor("#dfe6f3"));
  p.drawRect(QRectF(13, 6, 20, 13));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(12, 26, 24, 16));
  p.setBrush(QColor("#1c2d4f"));
  // Painted last because it lies on top of the light rectangle at the upper edge.
  p.drawRect(QRectF(26, 8, 5, 9));
  return pm;
}

QPixmap error(int size) {
  QPixmap pm = blank(size);
  QPainter p(&pm);
  prepare(p, size);
  p.setPen(QPen(QColor("#7a1010"), 2));
  p.setBrush(QColor("#e03a2f"));
  p.drawEllipse(QRectF(4, 4, 40, 40));
  // Round caps extend each stroke by half the pen width, 3 units, and still stay within the
  // circle.
  p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(16, 16), QPointF(32, 32));
  p.drawLine(QPointF(32, 16), QPointF(16, 32));
  return pm;
}

}  // namespace

QPixmap buttonImage(ButtonImage index) {
  switch (index) {
    case kImageOpenFolder:
      return openFolder(48);
    case kImagePlay:
      return play(48);
    case kImageStop:
      return stop(48);
    case kImageOpenList:
      return openList(96);
    case kImageSaveList:
      return saveList(80);
    case kImageError:
      return error(32);
  }
  // Reached just for a value that is no listed index; the caller gets a null pixmap.
  return {};
}

}  // namespace lorvane
