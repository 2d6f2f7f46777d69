// The settings store of the program: the INI file of core/settings_file.h.
#pragma once

#include <QString>

#include "core/settings_file.h"
#include "ui/window_settings.h"

namespace lorvane {

class IniSettingsStore : public SettingsStore {
 public:
  explicit IniSettingsStore(QString path) : path_(std::move(path)) {}
  const QString& path() const { return path_; }

  WindowSettings read() override;
  // Throws SettingsFileError. Merges with what another window saved since read().
  void write(const WindowSettings& settings) override;

 private:
  QString path_;
  SettingsRead startup_;  // what read() found, to tell another window's entries
};

}  // namespace lorvane
