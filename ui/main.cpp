// lorvane: the search window.
#include <QApplication>

#include "platform/locale_settings.h"
#include "ui/search_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lorvane::initLocaleFromEnvironment();
  lorvane::TsearchForm searchForm;
  searchForm.show();
  return app.exec();
}
