// What the search window keeps from one start to the next, and the store that
// reads it at start-up and writes it at close. The window asks the store; where the
// values live (an INI file beside the executable or under ~/.config) is the
// store's business.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <utility>
#include <vector>

namespace lorvane {

// The type boxes in grid order: cb1 *.doc, cb2 *.docx, cb3 *.wps, cb4 *.xls,
// cb5 *.xlsx, cb6 *.pdf, cb51 *.txt, cb52 custom.
inline constexpr int kTypeBoxCount = 8;

struct WindowSettings {
  // The whole path history in list order, the root entries first. A store writes
  // only the remembered entries longer than 3 characters, each keyed by its
  // position here.
  QStringList pathHistory;
  // Whether each pathHistory entry is a root entry, listed afresh at every start and
  // never written; entries past its end are remembered paths.
  QList<bool> pathIsRoot;
  QStringList findHistory;                      // the text history, in order
  std::array<bool, kTypeBoxCount> typeTicks{};  // unticked unless the store says so
  // The rest of the window's working state (size and place, column widths, the look,
  // the filters, the custom extensions) as key and text pairs, in a section of its
  // own; the window reads back what it understands and keeps its defaults for the
  // rest (see ui/window_state.cpp).
  std::vector<std::pair<QString, QString>> windowState;
  int workers = 0;              // files matched at a time; 0: one per online processor
  int fileTimeoutSeconds = 0;   // seconds a document may take to read; 0: the default
  int fileMemoryMegabytes = 0;  // memory (MB) a document's reader may take; 0: the default
  int cacheLimitMegabytes = 0;  // MB the text cache may take; 0: the default
  bool textCacheOff = false;    // the text cache turned off
  bool firstStart = false;      // nothing was kept yet: the program's first start
};

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // Start-up: what was kept; anything missing reads as empty or unticked.
  // pathHistory holds only remembered paths (the window lists the roots itself).
  virtual WindowSettings read() = 0;
  // Close: replaces what was kept. Throws std::exception on a file error; the
  // window shows its message.
  virtual void write(const WindowSettings& settings) = 0;
};

}  // namespace lorvane
