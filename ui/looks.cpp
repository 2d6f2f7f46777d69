/*
 * Gives a window its look in two ways that have to agree: a style sheet for most controls, and
 * LookStyle's own painting for check boxes and radio buttons. Both depend on dynamic properties:
 * applyLook() records the look on the window, markOwnArea() marks the areas it may restyle. The
 * sheet matches the mark through its selectors, while the painting finds look and mark by walking
 * up the parents from the widget being drawn. LookStyle must be installed for the painted part to
 * appear.
 */
#include "ui/looks.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace lorvane {
namespace {

// Written by applyLook() and read back by lookOf(); a widget without it takes the look of its
// nearest ancestor that has it.
constexpr const char* kLookProperty = "lorvaneLook";

// Colours of the dark look.
const QColor kField(0xAF, 0xBF, 0xE8);
const QColor kCheckBorder(0xAF, 0xBF, 0xE8);
// The lower end of both gradients, so a change here alters radio buttons as well as check boxes.
const QColor kCheckBottom(0x30, 0x30, 0x30);
const QColor kRadioTop(0x60, 0x60, 0x60);
const QColor kRadioBorder(0x20, 0x20, 0x20);
// Shared by the tick of the check box and the dot of the radio button.
const QColor kMark(0xF5, 0xAB, 0x28);
const QColor kLightSelection(0x2A, 0x6B, 0xA8);

// Controls are picked by object name where the window names them, and by the
// "lookRole" property for the kinds of panel the window has several of. Rules for a
// kind of control reach only the controls inside one of the program's own areas
// ("@own" below: a widget marked with markOwnArea): message boxes and file dialogs,
// which are children of the windows too, keep the platform's readable look.
const char* const kDarkSheet = R"css(
QMainWindow#searchForm, QDialog#errorform { background: #AFBFE8; }
QWidget[lookRole="toolbar1"] {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #5A5A5A, stop:1 #3E3E3E);
}
QWidget[lookRole="toolbar2"] {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3D3D3D, stop:1 #303030);
  border-bottom: 1px solid #222222;
}
QWidget[lookRole="panel"] {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
                              stop:0 #AFBFE8, stop:0.16 #404040, stop:1 #303030);
  border: 1px solid #AFBFE8; border-radius: 2px;
}
QWidget[lookRole="notes"] { background: #303030; border-bottom: 1px solid #222222; }
QWidget[lookRole="notes"] QToolButton {
  background: #505050; color: #FFFFFF; border: 1px solid #808080; border-radius: 3px;
  padding: 0px 6px;
}
QWidget[lookRole="notes"] QToolButton:hover { background: #707070; }
QLabel#hitStatus { color: #1E1E1E; }
QFrame#pathPopup {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
                              stop:0 #AFBFE8, stop:0.16 #404040, stop:1 #303030);
  border: 1px solid #AFBFE8; border-radius: 2px;
}
QStatusBar#StatusBar1 {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
                              stop:0 #AFBFE8, stop:0.52 #3D3D3D, stop:1 #303030);
  border-top: 1px solid #222222;
}
QStatusBar#StatusBar1::item { border: none; }
@own QLabel { color: #E0E0E0; background: transparent; border: none; }
@own QCheckBox, @own QRadioButton { color: white; background: transparent; }
@own QLabel:disabled, @own QCheckBox:disabled, @own QRadioButton:disabled { color: #8C8C8C; }
@own QLineEdit, @own QComboBox, @own QDateEdit, @own QDoubleSpinBox, @own QSpinBox {
  background: #AFBFE8; border: 1px solid #202020; color: #1E1E1E;
  selection-background-color: rgba(246, 158, 45, 112); selection-color: #1E1E1E;
}
@own QLineEdit:disabled, @own QComboBox:disabled, @own QDateEdit:disabled,
@own QDoubleSpinBox:disabled, @own QSpinBox:disabled {
  background: #7F8AA6; border: 1px solid #505050; color: #3A3A3A;
}
@own QLineEdit:focus, @own QComboBox:focus, @own QDateEdit:focus,
@own QDoubleSpinBox:focus {
  border: 1px solid #F69E2D;
}
@own QComboBox QAbstractItemView {
  background: #404040; color: #EEFEFF; selection-background-color: #936639;
}
@own QPushButton, @own QToolButton {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #AFBFE8, stop:0.3 #4A4A4A,
                              stop:1 #404040);
  border: 1px solid #222222; border-radius: 3px; color: #E0E0E0;
}
@own QPushButton { padding: 3px 12px; }
@own QPushButton:hover, @own QToolButton:hover { background: #707070; }
@own QPushButton:pressed, @own QToolButton:pressed { background: #404040; }
@own QPushButton:focus, @own QToolButton:focus { border: 1px solid #F69E2D; }
QToolButton#Gobtn {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #AFBFE8, stop:1 #353535);
  border: 1px solid #E0F1F5; border-radius: 3px; padding: 1px; color: #E0E0E0;
}
QToolButton#pathbtn {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #AFBFE8, stop:0.25 #353535,
                              stop:1 #353535);
  border: 1px solid #E0F1F5; border-radius: 3px; padding: 1px; color: #E0E0E0;
}
@own QPushButton:disabled, @own QToolButton:disabled { color: #8C8C8C; }
QToolButton#Gobtn:hover, QToolButton#pathbtn:hover { background: #707070; }
QToolButton#Gobtn:pressed, QToolButton#pathbtn:pressed { background: #404040; }
QToolButton#Gobtn:focus, QToolButton#pathbtn:focus { border: 1px solid #F69E2D; }
QToolButton#seeError {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #AFBFE8, stop:1 #303030);
  border: 1px solid #222222; border-radius: 3px; color: #E0E0E0;
}
QToolButton#seeError:hover { background: #707070; }
QToolButton#seeError:pressed { background: #404040; }
QToolButton#seeError:focus { border: 1px solid #F69E2D; }
@own QTableView {
  background: #AFBFE8; alternate-background-color: #99A7CB; border: 1px solid #303030;
  gridline-color: #202020; selection-background-color: #936639;
}
@own QHeaderView::section {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #505050, stop:1 #303030);
  border: 1px solid #222222; border-radius: 3px; color: #E0E0E0; padding: 2px;
}
@own QListWidget {
  background: #303030; border: 1px solid #303030; color: #EEFEFF; font-size: 14px;
}
@own QListWidget::item { color: #EEFEFF; padding-left: 3px; padding-right: 3px; }
@own QListWidget::item:selected { background: #936639; }
QListWidget#pathbox::icon { padding-left: 2px; padding-right: 2px; }
@own QMenu { background: #404040; color: #EEFEFF; border: 1px solid #222222; }
@own QMenu::item { padding: 4px 20px 4px 20px; }
@own QMenu::item:selected { background: #936639; }
@own QMenu::item:disabled { color: #9A9A9A; }
@own QMenu::separator { height: 1px; background: #707070; margin: 3px 6px; }
QToolTip { color: #202020; background: #EAEAEA; border: 1px solid #303030; }
)css";

// The name goes into the sheet's selectors through lookStyleSheet() and is also what inOwnArea()
// asks for, so both ways of restyling cover the same areas.
constexpr const char* kOwnAreaProperty = "lookArea";

// Any stored value other than kLight reads as dark, the same answer lookOf() gives when no look
// was set.
Look lookFromProperty(const QVariant& v) {
  return v.toInt() == static_cast<int>(Look::kLight) ? Look::kLight : Look::kDark;
}

void drawDarkCheckBox(const QStyleOption* option, QPainter* p) {
  // Moving the edges in by half a pixel puts the one-pixel border on pixel centres, so that it
  // stays sharp under antialiasing. A 16 by 16 box at the origin runs from 0.5 to 15.5, which
  // makes r 15 wide.
  QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
  QLinearGradient face(r.topLeft(), r.bottomLeft());
  face.setColorAt(0, kField);
  face.setColorAt(1, kCheckBottom);
  p->setPen(kCheckBorder);
  p->setBrush(face);
  p->drawRoundedRect(r, 2, 2);
  // A partly checked box (State_NoChange) gets the same tick as a checked one.
  if (option->state & (QStyle::State_On | QStyle::State_NoChange)) {
    // The stroke grows with the box but stays at least 1.5 wide: a width of 15 gives about 2.1, a
    // width of 9 would give 1.3 and is raised to 1.5.
    QPen pen(kMark, qMax(1.5, r.width() / 7.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    const qreal w = r.width(), h = r.height();
    // The corners of the tick are fractions of the box, so it scales along. In the 15 wide box
    // above they fall at about (3.8, 8.3), (6.8, 11.6) and (12.2, 4.7).
    QPointF pts[] = {{r.left() + w * 0.22, r.top() + h * 0.52},
                     {r.left() + w * 0.42, r.top() + h * 0.74},
                     {r.left() + w * 0.78, r.top() + h * 0.28}};
    p->drawPolyline(pts, 3);
  }
}

void drawDarkRadio(const QStyleOption* option, QPainter* p) {
  QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
  QLinearGradient face(r.topLeft(), r.bottomLeft());
  face.setColorAt(0, kRadioTop);
  face.setColorAt(1, kCheckBottom);
  p->setPen(kRadioBorder);
  p->setBrush(face);
  p->drawEllipse(r);
  if (option->state & QStyle::State_On) {
    // Without a pen the dot keeps exactly the diameter d; the border pen still set from the ring
    // would widen it and give it a dark rim.
    p->setPen(Qt::NoPen);
    p->setBrush(kMark);
    // The dot takes 45 percent of the ring's width, 6.75 for a ring 15 wide, and is centred by
    // going back half of that from the middle.
    const qreal d = r.width() * 0.45;
    p->drawEllipse(QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d));
  }
}

}  // namespace

QString lookStyleSheet(Look look) {
  if (look != Look::kDark) return {};
  QString sheet = QString::fromUtf8(kDarkSheet);
  // "@own QLabel" becomes *[lookArea="true"] QLabel, a descendant selector: it reaches labels at
  // any depth inside a marked widget, but not the marked widget itself. In a comma-separated group
  // each selector needs its own "@own", or that part of the rule would apply outside the areas
  // too.
  sheet.replace("@own", QString("*[%1=\"true\"]").arg(kOwnAreaProperty));
  return sheet;
}

// Mark areas before the window gets its look: Qt does not re-evaluate a style sheet when a dynamic
// property changes, so controls already styled could keep their old appearance until they are
// polished again.
void markOwnArea(QWidget* area) {
  area->setProperty(kOwnAreaProperty, true);
}

void applyLook(QWidget* window, Look look) {
  if (!window) return;
  // Stored for the light look too, because lookOf() answers dark where it finds no property and
  // the check boxes would then be painted dark.
  window->setProperty(kLookProperty, static_cast<int>(look));
  // For the light look this sets an empty sheet, which takes away the rules of an earlier dark
  // look.
  window->setStyleSheet(lookStyleSheet(look));
  // The light look is the platform's, but with a selection dark enough for its white
  // text to read (the standard blue gives 3.7:1).
  QPalette palette = QApplication::palette(window);
  // The palette was taken afresh from the application, not from the window, so switching from
  // light to dark also drops the selection colour set here earlier. The Disabled group keeps the
  // platform's highlight.
  if (look == Look::kLight) {
    palette.setColor(QPalette::Active, QPalette::Highlight, kLightSelection);
    palette.setColor(QPalette::Inactive, QPalette::Highlight, kLightSelection);
  }
  window->setPalette(palette);
  window->update();
}

QColor countColour(Look look) {
  return look == Look::kDark ? QColor(0xD2, 0x69, 0x1E) : QColor(0xA0, 0x52, 0x2D);
}

Look lookOf(const QWidget* widget) {
  // The walk starts at the widget itself and goes on past window borders, so a dialog without a
  // look of its own takes that of the window it is a child of. A null widget skips the loop and
  // counts as dark.
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    QVariant v = w->property(kLookProperty);
    if (v.isValid()) return lookFromProperty(v);
  }
  return Look::kDark;
}

// Parents are followed across window borders here as well: a dialog created as the child of a
// marked area counts as lying inside it. To keep the platform's look, its parent chain must hold
// no marked widget.
bool inOwnArea(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (w->property(kOwnAreaProperty).toBool()) return true;
  return false;
}

LookStyle::LookStyle(const QString& baseStyleName) : QProxyStyle(baseStyleName) {}

void LookStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                              QPainter* painter, const QWidget* widget) const {
  // Without a widget neither look nor area can be found out, so such calls go to the base style.
  // The area is tested before the look because lookOf() alone would also answer dark for widgets
  // the program has not marked.
  const bool dark = widget && inOwnArea(widget) && lookOf(widget) == Look::kDark;
  if (dark && (element == PE_IndicatorCheckBox || element == PE_IndicatorItemViewItemCheck ||
               element == PE_IndicatorRadioButton)) {
    // save() and restore() enclose the painting so that the antialiasing, the opacity, the pen and
    // the brush do not carry over to what the caller draws next with the same painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A disabled box is drawn faded, so that it looks as it is.
    if (!(option->state & State_Enabled)) painter->setOpacity(0.45);
    if (element == PE_IndicatorRadioButton)
      drawDarkRadio(option, painter);
    else
      drawDarkCheckBox(option, painter);
    painter->restore();
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void installLookStyle() {
  // A repeated call ends here, so one LookStyle is not laid over another.
  if (qobject_cast<LookStyle*>(QApplication::style())) return;
  // The base is passed by name and created anew. The style object in use cannot serve as the base,
  // since setStyle() replaces it and may delete it.
  QApplication::setStyle(new LookStyle(QApplication::style()->name()));
}

}  // namespace lorvane
