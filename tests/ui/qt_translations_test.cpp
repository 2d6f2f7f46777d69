// Qt's own texts (message box buttons, file dialogs) follow the program's language.
#include "ui/qt_translations.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace lorvane::testing {
namespace {

// The table covers three rules: an empty, C or POSIX setting gives zh_CN, the part after "." or
// "@" is dropped, and regions share a text set, so zh_SG gives zh_CN and zh_HK gives zh_TW.
TEST(QtTranslations, LocaleOfQtsTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "zh_CN"},
      {"C", "zh_CN"},
      {"POSIX", "zh_CN"},
      {"C.UTF-8", "zh_CN"},
      {"zh_CN.UTF-8", "zh_CN"},
      {"zh_CN.GB18030", "zh_CN"},
      {"zh_SG.UTF-8", "zh_CN"},
      {"zh_TW.UTF-8", "zh_TW"},
      {"zh_HK.UTF-8", "zh_TW"},
      {"de_DE.UTF-8@euro", "de_DE"},
      {"en_US.UTF-8", "en_US"},
  };
  for (const auto& [messages, expected] : cases)
    EXPECT_EQ(qtTextsLocale(QString::fromLatin1(messages)), QString::fromLatin1(expected))
        << messages;
}

// A button's text without its shortcut mark ("保存(&S)" -> "保存(S)", "&Save" -> "Save").
QString plain(const QAbstractButton* b) {
  // A missing button yields a readable text instead of a null dereference, so the comparison in
  // the test fails and shows what was absent.
  return b ? b->text().remove('&') : QString("(no button)");
}

struct Texts {
  QString ok, save, open, cancel, lookIn;
};

Texts qtTexts() {
  Texts t;
  QMessageBox box(QMessageBox::NoIcon, "t", "m", QMessageBox::Ok);
  t.ok = plain(box.button(QMessageBox::Ok));
  QFileDialog save;
  // Set before the child lookups: the platform's native dialog has no Qt child widgets, so
  // "buttonBox" and "lookInLabel" could not be found in it.
  save.setOption(QFileDialog::DontUseNativeDialog);
  save.setAcceptMode(QFileDialog::AcceptSave);
  auto* buttons = save.findChild<QDialogButtonBox*>("buttonBox");
  EXPECT_NE(buttons, nullptr);
  if (buttons) {
    t.save = plain(buttons->button(QDialogButtonBox::Save));
    t.cancel = plain(buttons->button(QDialogButtonBox::Cancel));
  }
  if (auto* label = save.findChild<QLabel*>("lookInLabel")) t.lookIn = label->text();
  // A second dialog is needed because the accept button depends on the accept mode: Save in the
  // first one, Open here.
  QFileDialog open;
  open.setOption(QFileDialog::DontUseNativeDialog);
  open.setAcceptMode(QFileDialog::AcceptOpen);
  if (auto* b = open.findChild<QDialogButtonBox*>("buttonBox"))
    t.open = plain(b->button(QDialogButtonBox::Open));
  return t;
}

TEST(QtTranslations, ChineseButtonsAndDialogsWhenTheLocaleIsChineseOrUnset) {
  for (const char* messages : {"", "C", "zh_CN.UTF-8"}) {
    // Lives for one pass of the loop, so its translations are gone before the next locale's are
    // installed. The dialogs must be built after it, since they take their texts when created.
    const QtTranslations installed{QString::fromLatin1(messages)};
    EXPECT_TRUE(installed.baseLoaded()) << "qtbase_zh_CN.qm (qt6-translations-l10n) not found";
    const Texts t = qtTexts();
    EXPECT_EQ(t.ok, QString::fromUtf8("确定")) << messages;
    EXPECT_TRUE(t.save.startsWith(QString::fromUtf8("保存"))) << t.save.toStdString();
    EXPECT_TRUE(t.open.startsWith(QString::fromUtf8("打开"))) << t.open.toStdString();
    EXPECT_TRUE(t.cancel.startsWith(QString::fromUtf8("取消"))) << t.cancel.toStdString();
    EXPECT_FALSE(t.lookIn.contains("Look in")) << t.lookIn.toStdString();
  }
  // Removed again with the object: Qt's own English texts.
  const Texts english = qtTexts();
  EXPECT_EQ(english.ok, "OK");
  EXPECT_EQ(english.cancel, "Cancel");
}

TEST(QtTranslations, OtherLocalesGetTheirOwnQtTexts) {
  {
    // The inner block ends the German texts before the English object is made; otherwise "Cancel"
    // below could still come from the German set.
    const QtTranslations installed{"de_DE.UTF-8"};
    EXPECT_TRUE(installed.baseLoaded());
    EXPECT_EQ(qtTexts().cancel, "Abbrechen");
  }
  const QtTranslations english{"en_US.UTF-8"};
  EXPECT_EQ(qtTexts().cancel, "Cancel");
}

}  // namespace
}  // namespace lorvane::testing
