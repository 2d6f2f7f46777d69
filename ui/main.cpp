// lorvane: the search window.
#include <QApplication>

#include "core/settings_file.h"
#include "platform/locale_settings.h"
#include "ui/ini_settings_store.h"
#include "ui/looks.h"
#include "ui/qt_translations.h"
#include "ui/search_window.h"
#include "ui/termination.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The desktop entry that launched us: Wayland desktops show its name and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral(LORVANE_APP_ID));
  lorvane::initLocaleFromEnvironment();
  // Qt's own buttons and dialogs speak the language of the program's texts.
  const lorvane::QtTranslations qtTexts(lorvane::messagesLocaleFromEnvironment());
  lorvane::installLookStyle();
  lorvane::IniSettingsStore settings(QString::fromStdString(lorvane::settingsFilePath()));
  lorvane::TsearchForm searchForm(&settings);
  // Ending the desktop session closes the window as its close box does.
  lorvane::closeOnTermination(&searchForm);
  searchForm.show();
  return app.exec();
}
