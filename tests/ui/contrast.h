// Contrast of what a window shows, measured from its pixels: relative luminance and
// contrast ratio as WCAG 2 defines them, and the contrast of a control's text
// against the background around it.
#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace lorvane::testing {

inline double luminance(const QColor& c) {
  auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

inline double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text in an area of an image: the background is the commonest
// colour of the area, the text the colour that stands out most from it.
inline double areaContrast(const QImage& image) {
  QHash<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
  QRgb background = 0;
  int most = -1;
  for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
    if (it.value() > most) most = it.value(), background = it.key();
  double best = 1;
  for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
    best = std::max(best, contrast(QColor(background), QColor(it.key())));
  return best;
}

// The same for a control, grabbed from its window so that the background is the one
// around it; area is in the control's coordinates (its whole rectangle when empty),
// cut by frame on every side.
inline double textContrast(QWidget* window, QWidget* control, int frame, QRect area = {}) {
  if (area.isEmpty()) area = control->rect();
  area = area.adjusted(frame, frame, -frame, -frame);
  const QRect inWindow(control->mapTo(window, area.topLeft()), area.size());
  return areaContrast(window->grab(inWindow).toImage());
}

}  // namespace lorvane::testing
