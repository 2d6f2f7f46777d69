// The two looks of the windows. The dark look is a style sheet plus a little
// painting (check boxes and radio buttons, which style sheets can only draw from
// image files); the light look is the platform's standard look.
//
// A look is set on a top-level window and reaches every control in it at once; the
// popups and the failure window are given the look of the search window explicitly.
#pragma once

#include <QProxyStyle>
#include <QString>

class QWidget;

namespace lorvane {

enum class Look { kDark, kLight };

// The style sheet of a look ("" for the light look).
QString lookStyleSheet(Look look);

// Gives a window (and every control in it) the look, at once.
void applyLook(QWidget* window, Look look);
// The look a widget shows: that of the nearest window that was given one; dark when
// none was.
Look lookOf(const QWidget* widget);

// The application style that paints the dark look's check boxes and radio buttons
// and otherwise leaves everything to the platform's standard style.
class LookStyle : public QProxyStyle {
  Q_OBJECT
 public:
  explicit LookStyle(const QString& baseStyleName);
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

// Installs LookStyle as the application's style once (over the style in use).
void installLookStyle();

}  // namespace lorvane
