#include "ui/history_popups.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "ui/looks.h"
#include "ui/ui_texts.h"

namespace lorvane {
namespace {
constexpr int kStripHeight = 27;
constexpr int kStripButtonWidth = 54;
constexpr int kCaptionHeight = 17;
constexpr int kCaptionPixels = 16;
constexpr int kBlinkHalfMs = 600;  // white to tomato, and back again
const QColor kBlinkFrom(Qt::white);
const QColor kBlinkTo(0xFF, 0x63, 0x47);
}  // namespace

void passOnClosingClick(QWidget* popup, QMouseEvent* event) {
  if (popup->rect().contains(event->position().toPoint())) return;
  // The window system must not replay it as well.
  popup->setAttribute(Qt::WA_NoMouseReplay);
  const QPoint global = event->globalPosition().toPoint();
  popup->close();
  // The widget under the click, in the window the popup belongs to first (found by
  // the window's own geometry: the screen may not tell, as offscreen).
  QList<QWidget*> windows;
  if (popup->parentWidget()) windows.append(popup->parentWidget()->window());
  for (QWidget* top : QApplication::topLevelWidgets())
    if (!windows.contains(top)) windows.append(top);
  QPointer<QWidget> target;
  for (QWidget* top : windows) {
    if (top == popup || !top->isVisible() || top->windowType() == Qt::Popup) continue;
    const QPoint local = top->mapFromGlobal(global);
    if (!top->rect().contains(local)) continue;
    target = top->childAt(local);
    if (!target) target = top;
    break;
  }
  if (!target || !target->isEnabled() || target->window() == popup) return;
  // The button that opens the popup closes it, as a click on it is meant to.
  if (target->property(kOpensPopupProperty).toBool()) return;
  if (auto* button = qobject_cast<QAbstractButton*>(target.data())) {
    if (event->button() == Qt::LeftButton)
      QTimer::singleShot(0, button, [button] { button->click(); });
    return;
  }
  const QPointF local = target->mapFromGlobal(event->globalPosition());
  QMouseEvent press(QEvent::MouseButtonPress, local, event->scenePosition(),
                    event->globalPosition(), event->button(), event->buttons(), event->modifiers());
  QCoreApplication::sendEvent(target, &press);
}

PathPopup::PathPopup(QWidget* parent)
    : QFrame(parent, Qt::Popup),
      pathbox_(new QListWidget(this)),
      selectBtn_(new QPushButton(QString::fromUtf8(ui_text::kSelectButton), this)),
      deleteBtn_(new QPushButton(QString::fromUtf8(ui_text::kDeleteButton), this)) {
  setObjectName("pathPopup");
  setFrameShape(QFrame::StyledPanel);
  resize(167, 203);
  pathbox_->setObjectName("pathbox");
  pathbox_->setMouseTracking(true);
  pathbox_->setUniformItemSizes(true);
  pathbox_->setIconSize(QSize(16, 16));
  pathbox_->setSelectionMode(QAbstractItemView::SingleSelection);
  selectBtn_->setObjectName("selectBtn");
  deleteBtn_->setObjectName("deleteBtn");
  for (QPushButton* b : {selectBtn_, deleteBtn_}) {
    b->setFixedSize(kStripButtonWidth, kStripHeight);
    b->setAutoDefault(false);
  }
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(1, 1, 1, 1);
  v->setSpacing(0);
  v->addWidget(pathbox_, 1);
  auto* strip = new QHBoxLayout;
  strip->setContentsMargins(0, 0, 0, 0);
  strip->setSpacing(0);
  strip->addWidget(selectBtn_);
  strip->addWidget(deleteBtn_);
  strip->addStretch(1);
  v->addLayout(strip);
}

void PathPopup::mousePressEvent(QMouseEvent* event) {
  if (!rect().contains(event->position().toPoint())) {
    passOnClosingClick(this, event);
    return;
  }
  QFrame::mousePressEvent(event);
}

void FindPopup::mousePressEvent(QMouseEvent* event) {
  if (!rect().contains(event->position().toPoint())) {
    passOnClosingClick(this, event);
    return;
  }
  QFrame::mousePressEvent(event);
}

void PathPopup::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  // Any hiding gets here, also a hide() from code, so a slot must not take the signal for a choice
  // made by the user.
  emit closed();
}

FindPopup::FindPopup(QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint),
      caption_(new QLabel(QString::fromUtf8(ui_text::kFindPopupCaption), this)),
      findbox_(new QListWidget(this)),
      blink_(new QVariantAnimation(this)) {
  setObjectName("findPopup");
  // Without this the areas beside the pointer and outside the rounded corners would show as a
  // filled rectangle.
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(kWidth, kHeight);
  caption_->setObjectName("findPopupCaption");
  caption_->setFixedHeight(kCaptionHeight);
  caption_->setAlignment(Qt::AlignCenter);
  QFont f = caption_->font();
  f.setPixelSize(kCaptionPixels);
  caption_->setFont(f);
  findbox_->setObjectName("findbox");
  findbox_->setSelectionMode(QAbstractItemView::SingleSelection);

  auto* v = new QVBoxLayout(this);
  // The top margin is the pointer's 11 pixels plus 11 more, so the caption starts at y = 22,
  // inside the body.
  v->setContentsMargins(3, kPointerLength + 11, 3, 3);
  v->setSpacing(2);
  v->addWidget(caption_);
  v->addWidget(findbox_, 1);

  // The caption swings between white and tomato, 0.6 s each way, on a sine curve,
  // without end while the popup is open.
  blink_->setStartValue(0.0);
  blink_->setEndValue(1.0);
  blink_->setDuration(2 * kBlinkHalfMs);
  blink_->setLoopCount(-1);
  connect(blink_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    // One run from 0 to 1 is a whole swing: the mix is 0 (white) at 0, 1 (tomato) at 0.5 and 0
    // again at 1. Both ends agree, so the loop restarts without a jump. At mix 0.5 the green
    // channel, 255 to 99, stands at 177.
    const double mix = (1.0 - std::cos(2.0 * M_PI * v.toDouble())) / 2.0;
    auto channel = [mix](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * mix)); };
    const QColor c(channel(kBlinkFrom.red(), kBlinkTo.red()),
                   channel(kBlinkFrom.green(), kBlinkTo.green()),
                   channel(kBlinkFrom.blue(), kBlinkTo.blue()));
    caption_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(c.name()));
  });
}

void FindPopup::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  blink_->start();
  emit opened();
}

void FindPopup::hideEvent(QHideEvent* event) {
  // Nobody sees the caption while the popup is closed.
  blink_->stop();
  QFrame::hideEvent(event);
}

void FindPopup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps a one-pixel border inside the widget; the pointer's length is left
  // free above the body.
  const QRectF body = QRectF(rect()).adjusted(0.5, kPointerLength + 0.5, -0.5, -0.5);
  // Keeps the whole pointer on the body whatever setPointerX was given: with a width of 146 and a
  // pointer of 23, the tip stays between 14.5 and 131.5.
  const qreal tipX =
      qBound<qreal>(kPointerWidth / 2.0 + 3, pointerX_, width() - kPointerWidth / 2.0 - 3);
  QPainterPath shape;
  shape.addRoundedRect(body, 2, 2);
  QPainterPath pointer;
  // The pointer's base lies one pixel inside the body, so the two shapes overlap and united()
  // gives one outline with no line between them.
  pointer.moveTo(tipX - kPointerWidth / 2.0, body.top() + 1);
  pointer.lineTo(tipX, 0.5);
  pointer.lineTo(tipX + kPointerWidth / 2.0, body.top() + 1);
  pointer.closeSubpath();
  shape = shape.united(pointer);
  if (lookOf(this) == Look::kDark) {
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0xAF, 0xBF, 0xE8));
    g.setColorAt(0.7, QColor(0x40, 0x40, 0x40));
    g.setColorAt(1, QColor(0x30, 0x30, 0x30));
    p.setBrush(g);
    p.setPen(QColor(0x30, 0x30, 0x30));
  } else {
    p.setBrush(palette().window());
    p.setPen(palette().color(QPalette::Mid));
  }
  p.drawPath(shape);
}

}  // namespace lorvane
