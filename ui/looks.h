// The two looks of the windows. The dark look is a style sheet plus a little
// painting (check boxes and radio buttons, which style sheets can only draw from
// image files); the light look is the platform's standard look.
//
// A look is set on a top-level window and reaches every control of the window's own
// areas (see markOwnArea) at once; the popups and the failure window are given the
// look of the search window explicitly. Message boxes and file dialogs opened over a
// window are not among its own areas: they keep the platform's look in both looks.
#pragma once

#include <QColor>
#include <QProxyStyle>
#include <QString>

class QWidget;

namespace lorvane {

enum class Look { kDark, kLight };

// The style sheet of a look ("" for the light look).
QString lookStyleSheet(Look look);

// Marks a widget as one of the program's own areas: the dark look restyles the
// controls inside it (and the marked widget's look rules by name or role apply as
// before). Everything a window holds outside its own areas keeps the platform's look.
void markOwnArea(QWidget* area);
// Whether a widget lies inside one of the program's own areas.
bool inOwnArea(const QWidget* widget);

// Gives a window (and every control in its own areas) the look, at once.
void applyLook(QWidget* window, Look look);
// The colour of the status bar's counts: chocolate in the dark look, a darker brown
// (sienna) in the light one, where chocolate reads at only 3.2:1.
QColor countColour(Look look);
// The look a widget shows: that of the nearest window that was given one; dark when
// none was.
Look lookOf(const QWidget* widget);

// The application style that paints the dark look's check boxes and radio buttons
// (inside the program's own areas) and otherwise leaves everything to the platform's
// standard style.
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
