/*
 * Draws a ring of dots that appears to turn. Each timer tick moves step_, the position of the
 * brightest dot, one place on and requests a repaint, which reads step_ and changes nothing.
 * Twelve steps of 80 ms make a turn in 960 ms.
 */
#include "ui/busy_spinner.h"

#include <QPainter>

namespace lorvane {
namespace {
constexpr int kDots = 12;
constexpr int kFrameMs = 80;
}  // namespace

BusySpinner::BusySpinner(QWidget* parent) : QWidget(parent) {
  setFixedSize(24, 24);
  timer_.setInterval(kFrameMs);
  connect(&timer_, &QTimer::timeout, this, [this] {
    step_ = (step_ + 1) % kDots;
    update();
  });
}

void BusySpinner::start() {
  timer_.start();
}
void BusySpinner::stop() {
  timer_.stop();
}

void BusySpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(width() / 2.0, height() / 2.0);
  const double radius = qMin(width(), height()) / 2.0;
  p.setPen(Qt::NoPen);
  for (int i = 0; i < kDots; ++i) {
    // The dot at the head is full; the ones behind it fade out.
    int age = (step_ - i + kDots) % kDots;
    QColor c(0xD2, 0x69, 0x1E);
    // With step_ at 2, dot 11 has age 3 and is drawn at 0.75 opacity.
    c.setAlphaF(1.0 - age / static_cast<double>(kDots));
    p.save();
    p.rotate(i * 360.0 / kDots);
    p.setBrush(c);
    p.drawEllipse(QPointF(0, -radius * 0.7), radius * 0.16, radius * 0.16);
    p.restore();
  }
}

}  // namespace lorvane
