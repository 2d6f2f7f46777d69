// The settings file: the path history, the text history, the eight type ticks and
// the program's own options, kept from one start of the program to the next in a
// small INI file.
//
//   [PATH_HISTORY]      path<n>=<text>   n: the entry's position in the whole path
//                                         history, root entries included
//   [FIND_HISTORY]      find<n>=<text>
//   [DEFAULT_FILETYPE]  doc docx wps xls xlsx pdf txt pas = 1 or 0
//   [LORVANE]           workers=<n>      files matched at a time; 0: one per online
//                                         processor
//                       file_timeout=<s> seconds a document may take to read before
//                                         it is given up (a failure entry)
//   [WINDOW]            the window's working state, <key>=<text>; the keys are the
//                       window's business
//
// [LORVANE] holds every option of this program that the window has no control
// for; a user edits them in the file (while the program is closed: the window
// writes back what it read).
// UTF-8 text. Read once at start-up, written once at close. Nothing here is shared
// between threads.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lorvane {

// A settings file that cannot be written (or an old one that cannot be replaced).
class SettingsFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The type boxes in grid order: *.doc, *.docx, *.wps, *.xls, *.xlsx, *.pdf, *.txt
// and the custom extensions.
inline constexpr std::size_t kFileTypeCount = 8;
// Their keys in section "DEFAULT_FILETYPE", in the same order.
inline constexpr std::array<const char*, kFileTypeCount> kFileTypeKeys = {
    "doc", "docx", "wps", "xls", "xlsx", "pdf", "txt", "pas"};

inline constexpr const char* kPathHistorySection = "PATH_HISTORY";
inline constexpr const char* kFindHistorySection = "FIND_HISTORY";
inline constexpr const char* kFileTypeSection = "DEFAULT_FILETYPE";
inline constexpr const char* kOptionsSection = "LORVANE";
inline constexpr const char* kWorkersKey = "workers";
inline constexpr const char* kFileTimeoutKey = "file_timeout";
inline constexpr const char* kFileMemoryKey = "file_memory";     // MB per reader helper
inline constexpr const char* kCacheLimitKey = "cache_limit_mb";  // MB the text cache may take
inline constexpr const char* kTextCacheKey = "text_cache";       // 0: no text cache
inline constexpr const char* kWindowSection = "WINDOW";

// At most this many characters (UTF-16 units) of a value are read back.
inline constexpr std::size_t kMaxSettingsValueLength = 2047;
// Path history entries this long or shorter are shown but never written.
inline constexpr std::size_t kMaxUnsavedPathLength = 3;

// One entry of the path history. Root entries (the file system root, the home
// folder, mounted volumes) are listed afresh at every start and never written.
struct PathHistoryEntry {
  std::string text;  // UTF-8; may hold several folders joined by ";"
  bool isRoot = false;
};

// What the window hands over at close.
struct SettingsToWrite {
  std::vector<PathHistoryEntry> pathHistory;  // the whole list, in list order
  std::vector<std::string> findHistory;
  std::array<bool, kFileTypeCount> typeTicks{};
  int workers = 0;
  int fileTimeoutSeconds = 0;   // 0: the default
  int fileMemoryMegabytes = 0;  // 0: the default (1024), which is then not written
  int cacheLimitMegabytes = 0;  // 0: the default (1024), which is then not written
  bool textCacheOff = false;    // written only when the cache is turned off
  // Section WINDOW, in this order; not written when empty.
  std::vector<std::pair<std::string, std::string>> windowState;
};

// What start-up reads back: every remembered path and text in file order (no
// length or duplicate checks), and the ticks, unticked where the file says nothing.
struct SettingsRead {
  std::vector<std::string> pathHistory;
  std::vector<std::string> findHistory;
  std::array<bool, kFileTypeCount> typeTicks{};
  // Files matched at a time: 0 (automatic) when the key is missing, negative or not
  // a number.
  int workers = 0;
  // Seconds per document; 0 (the default) when the key is missing, not a number or
  // not positive.
  int fileTimeoutSeconds = 0;
  // Megabytes of memory a reader helper may take; 0 (the default) as above.
  int fileMemoryMegabytes = 0;
  // Megabytes the text cache may take; 0 (the default) as above.
  int cacheLimitMegabytes = 0;
  // The text cache turned off (the key says 0).
  bool textCacheOff = false;
  std::vector<std::pair<std::string, std::string>> windowState;  // in file order
  // Whether there was a settings file to read (false: the program's first start).
  bool fileFound = false;
};

// Where the settings file lives: beside the executable, named like it with ".ini"
// in place of its extension, when the executable's folder is writable (portable
// use); otherwise $XDG_CONFIG_HOME/lorvane/lorvane.ini, with ~/.config standing in
// for an unset or relative XDG_CONFIG_HOME.
std::string settingsFileLocation(const std::string& executablePath, bool executableFolderWritable,
                                 const std::string& xdgConfigHome, const std::string& home);
// Whether the executable's folder counts as writable for the settings file: the user
// may write there and it is not an installed program's folder. An installed program
// (see installedLibraryDirectory) never writes beside itself, not even when root,
// who may write anywhere, runs it: the file would outlive the package.
bool executableFolderWritable(const std::string& executableFolder);
// The same for the running program, from /proc/self/exe and the environment.
std::string settingsFilePath();

// The file's text for the given settings.
std::string formatSettings(const SettingsToWrite& settings);
// Reads settings from the file's bytes (UTF-8, with or without a byte-order mark;
// UTF-16 with one; code page 936 when the bytes are not UTF-8).
SettingsRead parseSettings(const std::string& fileBytes);

// Start-up: a missing or unreadable file reads as empty, without an error.
SettingsRead readSettingsFile(const std::string& path);
// Close: writes the settings, creating the file's folder when needed. The new text
// goes to a temporary file first and takes the old file's place only once it is
// complete, so a failed write leaves the old settings intact. Throws
// SettingsFileError with the system's reason and the path.
//
// Several windows may save one file: the save holds a lock on the file's folder
// while it reads the file as it is now and writes the merged text. With startup
// (what this window read at start-up), the history entries another window added
// since then are kept after this window's own (entries this window deleted stay
// deleted). Comments (";" or "#" lines) and keys and sections this program does not
// write survive a save; old history entries do not.
void writeSettingsFile(const std::string& path, const SettingsToWrite& settings,
                       const SettingsRead* startup = nullptr);

// The text of a save: newText with the comments, unknown keys and unknown sections of
// oldText (both UTF-8) kept in it.
std::string keepForeignLines(const std::string& oldText, const std::string& newText);
// The settings with the history entries that are in now but not in startup (added by
// another window meanwhile) appended after their own, without duplicates (letter
// case ignored).
SettingsToWrite mergedWithOtherWindows(const SettingsToWrite& settings, const SettingsRead& startup,
                                       const SettingsRead& now);

// A value as the reading rules give it back: blanks around it removed, then one
// pair of enclosing quotes, then cut to kMaxSettingsValueLength characters.
std::string settingsValueAsRead(std::string_view raw);

}  // namespace lorvane
