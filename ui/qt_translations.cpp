/*
 * Chooses the language of Qt's own texts from the environment and keeps the matching translators
 * installed for an object's lifetime. The locale name is stripped and mapped to a catalogue name,
 * then two catalogues are tried with it. The object needs the application to exist first, because
 * translators are installed into it.
 */
#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdlib>

namespace lorvane {
namespace {

// "zh_CN.UTF-8@mod" -> "zh_CN".
QString withoutCodeSet(const QString& name) {
  qsizetype end = name.size();
  for (QChar stop : {QChar('.'), QChar('@')}) {
    const qsizetype at = name.indexOf(stop);
    if (at >= 0 && at < end) end = at;
  }
  return name.left(end);
}

bool isPlainC(const QString& bare) {
  return bare.isEmpty() || bare == "C" || bare == "POSIX";
}

}  // namespace

QString messagesLocaleFromEnvironment() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return QString::fromLocal8Bit(value);
  }
  return {};
}

QString qtTextsLocale(const QString& messagesLocale) {
  const QString bare = withoutCodeSet(messagesLocale.trimmed());
  if (isPlainC(bare)) return QStringLiteral("zh_CN");
  const QLocale locale(bare);
  if (locale.language() == QLocale::Chinese) {
    const bool traditional = locale.script() == QLocale::TraditionalChineseScript ||
                             locale.territory() == QLocale::Taiwan ||
                             locale.territory() == QLocale::HongKong ||
                             locale.territory() == QLocale::Macao;
    return traditional ? QStringLiteral("zh_TW") : QStringLiteral("zh_CN");
  }
  return bare;
}

QtTranslations::QtTranslations(const QString& messagesLocale) {
  const QString name = qtTextsLocale(messagesLocale);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // By file name: "qtbase_de_DE" falls back to "qtbase_de" by itself.
  auto load = [&](const char* catalogue) {
    auto translator = std::make_unique<QTranslator>();
    // A catalogue that does not load leaves nothing behind: its translator is destroyed before it
    // was installed.
    if (!translator->load(QString::fromLatin1(catalogue) + "_" + name, folder)) return false;
    QCoreApplication::installTranslator(translator.get());
    // Only the pointer's owner changes; the installed translator stays at the same address.
    translators_.push_back(std::move(translator));
    return true;
  };
  baseLoaded_ = load("qtbase");
  // Qt asks the translator installed last first, so this catalogue goes before qtbase. Its absence
  // is no failure and is not recorded.
  load("qt");
  if (isPlainC(withoutCodeSet(messagesLocale.trimmed()))) {
    // A default-constructed QLocale is a copy of the current default, so it has to be taken before
    // the change.
    previousDefault_ = QLocale();
    QLocale::setDefault(QLocale(name));
    defaultLocaleSet_ = true;
  }
}

QtTranslations::~QtTranslations() {
  for (const auto& translator : translators_) QCoreApplication::removeTranslator(translator.get());
  if (defaultLocaleSet_) QLocale::setDefault(previousDefault_);
}

}  // namespace lorvane
