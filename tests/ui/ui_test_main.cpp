// The windows need a QApplication; the tests run on the offscreen platform so that
// nothing appears on a desktop and no display is needed.
#include <gtest/gtest.h>

#include <QApplication>

namespace {
// The offscreen platform warns about every top-level window it cannot size; the
// warning says nothing about the program.
QtMessageHandler previousHandler = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains("propagateSizeHints")) return;
  if (message.contains("does not support grabbing the keyboard")) return;  // popups
  if (previousHandler) previousHandler(type, context, message);
}
}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  previousHandler = qInstallMessageHandler(quietHandler);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
