// The circular busy indicator of the status bar: a ring of dots turning while a run
// is going. Hidden and still while idle.
#pragma once

#include <QTimer>
#include <QWidget>

namespace lorvane {

class BusySpinner : public QWidget {
  Q_OBJECT
 public:
  explicit BusySpinner(QWidget* parent = nullptr);
  void start();
  void stop();
  bool isSpinning() const { return timer_.isActive(); }
  QSize sizeHint() const override { return {24, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer timer_;
  int step_ = 0;
};

}  // namespace lorvane
