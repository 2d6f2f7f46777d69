// Qt's own texts (standard buttons, file and folder dialogs, the calendar) in the
// user's language, from the translations of Debian's qt6-translations-l10n. The
// program's own texts are Chinese in the code, so Qt's are Chinese too when the
// locale says nothing else (unset, C or POSIX).
#pragma once

#include <QLocale>
#include <QString>
#include <memory>
#include <vector>

class QTranslator;

namespace lorvane {

// The messages locale of the environment: LC_ALL, else LC_MESSAGES, else LANG (the
// first that is set and not empty), as the C library picks it; "" when none is.
QString messagesLocaleFromEnvironment();

// The locale whose Qt texts the windows show, for a messages locale such as
// "zh_CN.UTF-8" or "de_DE@euro": "zh_CN" when it is empty, C or POSIX; "zh_TW" for
// Traditional Chinese (Taiwan, Hong Kong, Macau), "zh_CN" for other Chinese; else the
// locale's own name without code set and modifier ("de_DE").
QString qtTextsLocale(const QString& messagesLocale);

// Installs Qt's translations for a messages locale into the application for as long
// as it lives: qtbase_<locale> and, where present, the qt_<locale> catalogue, from
// QLibraryInfo's translations folder. A locale without translations (English among
// them) leaves Qt's texts as they are. When the messages locale is unset, C or POSIX,
// Chinese also becomes the default QLocale (month and day names), and the previous
// default returns when this object ends.
class QtTranslations {
 public:
  explicit QtTranslations(const QString& messagesLocale);
  ~QtTranslations();
  QtTranslations(const QtTranslations&) = delete;
  QtTranslations& operator=(const QtTranslations&) = delete;

  // Whether Qt's base texts were found for the locale.
  bool baseLoaded() const { return baseLoaded_; }

 private:
  std::vector<std::unique_ptr<QTranslator>> translators_;
  bool baseLoaded_ = false;
  bool defaultLocaleSet_ = false;
  QLocale previousDefault_;
};

}  // namespace lorvane
