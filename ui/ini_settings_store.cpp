/*
 * Copies the window's settings field by field between Qt strings and the UTF-8 records of the
 * settings file. read() must come before write(): it leaves the loaded record in startup_, which
 * write() passes on so that another window's entries can be told from this one's. A new setting
 * has to be added to both methods, or it is dropped in one direction.
 */
#include "ui/ini_settings_store.h"

#include "core/settings_file.h"

namespace lorvane {

WindowSettings IniSettingsStore::read() {
  SettingsRead kept = readSettingsFile(path_.toStdString());
  startup_ = kept;
  WindowSettings s;
  s.firstStart = !kept.fileFound;
  for (const std::string& p : kept.pathHistory) s.pathHistory.append(QString::fromStdString(p));
  for (const std::string& t : kept.findHistory) s.findHistory.append(QString::fromStdString(t));
  for (std::size_t i = 0; i < kFileTypeCount; ++i) s.typeTicks[i] = kept.typeTicks[i];
  for (const auto& [key, value] : kept.windowState)
    s.windowState.emplace_back(QString::fromStdString(key), QString::fromStdString(value));
  s.workers = kept.workers;
  s.fileTimeoutSeconds = kept.fileTimeoutSeconds;
  s.fileMemoryMegabytes = kept.fileMemoryMegabytes;
  s.cacheLimitMegabytes = kept.cacheLimitMegabytes;
  s.textCacheOff = kept.textCacheOff;
  return s;
}

void IniSettingsStore::write(const WindowSettings& settings) {
  SettingsToWrite out;
  // pathIsRoot may be shorter than pathHistory, and the size check keeps the index in range: with
  // three paths and one flag, the second and third path are written as not being roots.
  for (qsizetype i = 0; i < settings.pathHistory.size(); ++i)
    out.pathHistory.push_back({settings.pathHistory[i].toStdString(),
                               i < settings.pathIsRoot.size() && settings.pathIsRoot[i]});
  for (const QString& t : settings.findHistory) out.findHistory.push_back(t.toStdString());
  for (std::size_t i = 0; i < kFileTypeCount; ++i) out.typeTicks[i] = settings.typeTicks[i];
  for (const auto& [key, value] : settings.windowState)
    out.windowState.emplace_back(key.toStdString(), value.toStdString());
  out.workers = settings.workers;
  out.fileTimeoutSeconds = settings.fileTimeoutSeconds;
  out.fileMemoryMegabytes = settings.fileMemoryMegabytes;
  out.cacheLimitMegabytes = settings.cacheLimitMegabytes;
  out.textCacheOff = settings.textCacheOff;
  writeSettingsFile(path_.toStdString(), out, &startup_);
}

}  // namespace lorvane
