// lorvane: the search window.
#include <QApplication>

#include "core/settings_file.h"
#include "platform/locale_settings.h"
#include "ui/ini_settings_store.h"
#include "ui/looks.h"
#include "ui/search_window.h"
#include "ui/termination.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lorvane::initLocaleFromEnvironment();
  lorvane::installLookStyle();
  lorvane::IniSettingsStore settings(QString::fromStdString(lorvane::settingsFilePath()));
  lorvane::TsearchForm searchForm(&settings);
  // Ending the desktop session closes the window as its close box does.
  lorvane::closeOnTermination(&searchForm);
  searchForm.show();
  return app.exec();
}
