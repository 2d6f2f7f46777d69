/*
 * Finds, reads and writes the INI settings file, keeping what other windows and other programs
 * have put into it. Reading goes from bytes through decodeSettingsText and parseIni to
 * parseSettings, which looks up the known sections and keys. Writing starts with formatSettings;
 * when a file is already there, mergedWithOtherWindows first adds history entries that appeared
 * since start-up, and keepForeignLines then carries lines over from the old text.
 * writeSettingsFile does this under a folder lock and replaces the file by rename, so lock, read,
 * merge and rename must stay in that order. settingsValueAsRead and valueAsWritten are two halves
 * of one quoting rule and must change together.
 */
#include "core/settings_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "core/history_rules.h"
#include "isolation/reader_helpers.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"

namespace lorvane {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}
bool isQuote(char c) {
  return c == '"' || c == '\'';
}

// The result is a view into s, so the text behind s must outlive it. CR and LF are not trimmed
// here; the callers have already split the text at them.
std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Folds only a-z by subtracting 32 ('a' 97 becomes 'A' 65), whatever the locale; bytes of
// non-ASCII characters have to match exactly.
bool sameAsciiIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The file's bytes as UTF-8: what we write reads back as it is; a byte-order mark
// selects UTF-8 or UTF-16, and bytes that are not UTF-8 are taken as code page 936
// (a file carried over from a Chinese Windows system).
std::string decodeSettingsText(const std::string& bytes) {
  // After a UTF-8 mark, bytes that are not UTF-8 are repaired (U+FFFD).
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    std::string rest = bytes.substr(3);
    // The trip through UTF-16 is what replaces the invalid bytes; cutToUtf16Units relies on
    // getting valid UTF-8 later.
    return isValidUtf8(rest) ? rest : utf16ToUtf8(utf8ToUtf16(rest));
  }
  return textFileToUtf8(bytes);
}

// Cuts valid UTF-8 text after maxUnits UTF-16 units, never inside a character.
std::string_view cutToUtf16Units(std::string_view s, std::size_t maxUnits) {
  std::size_t units = 0, i = 0;
  while (i < s.size()) {
    auto lead = static_cast<unsigned char>(s[i]);
    // The lead byte alone tells the length, which holds only for valid UTF-8. A four-byte
    // character is a surrogate pair in UTF-16 and counts as two units.
    std::size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::size_t width = bytes == 4 ? 2 : 1;
    // Stops before a character that would not fit whole: with maxUnits 2, "a" followed by a
    // four-byte character gives just "a", since 1 + 2 exceeds 2.
    if (units + width > maxUnits) break;
    units += width;
    i += bytes;
  }
  return s.substr(0, std::min(i, s.size()));
}

// A value written so that the reading rules give it back unchanged: a value that
// starts or ends with a blank, or is enclosed in a pair of quotes, would lose them on
// reading, so it gets one more pair of double quotes, which reading removes. A line
// break cannot stand inside a value; it becomes a blank.
std::string valueAsWritten(const std::string& value) {
  std::string v = value;
  for (char& c : v)
    if (c == '\r' || c == '\n') c = ' ';
  // The value "a" with its quotes is written as ""a"", and reading takes off the outer pair only.
  // A lone quote character needs no help, because reading unquotes only from two characters up;
  // hence the size check.
  bool loses = !v.empty() && (isBlank(v.front()) || isBlank(v.back()) ||
                              (v.size() >= 2 && isQuote(v.front()) && v.back() == v.front()));
  return loses ? "\"" + v + "\"" : v;
}

// "1", "-3", "+0": a decimal integer that fits in 32 bits.
bool parseInteger(std::string_view s, long long& value) {
  // value is set only on success, so a caller's default survives bad text. Blanks inside the text,
  // a lone sign and an empty text are refused.
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    // Checked after each digit, so v cannot overflow however long the text is. The bound is one
    // above the largest positive value to let "-2147483648" through; "2147483648" without the
    // minus is refused further down, once the sign is known.
    if (v > 2147483648LL) return false;
  }
  v = negative ? -v : v;
  if (v > 2147483647LL) return false;
  value = v;
  return true;
}

struct IniEntry {
  std::string key;
  std::string value;  // as read: trimmed, unquoted, cut
};

// The entries of the first section of each name (names compared without regard to
// ASCII case), in file order.
struct IniSections {
  // A vector rather than a map keeps the file order, which the history lists and the window state
  // depend on. Adding a section may move the entries, so a pointer from find holds only until
  // then.
  std::vector<std::pair<std::string, std::vector<IniEntry>>> sections;

  const std::vector<IniEntry>* find(std::string_view name) const {
    for (const auto& [n, entries] : sections)
      if (sameAsciiIgnoringCase(n, name)) return &entries;
    return nullptr;
  }
};

// Lines that are neither a section header nor "key=value" are skipped, as are entries before the
// first header. Keys are kept as spelled and may repeat; parseSettings decides which one counts.
IniSections parseIni(const std::string& text) {
  IniSections ini;
  // Points into ini.sections, which may reallocate when a section is added; it is therefore set
  // again right after each emplace_back. Null means that entries are being ignored.
  std::vector<IniEntry>* current = nullptr;
  std::size_t i = 0, n = text.size();
  while (i < n) {
    std::size_t e = text.find_first_of("\r\n", i);
    if (e == std::string::npos) e = n;
    std::string_view line = trimBlanks(std::string_view(text).substr(i, e - i));
    // CR LF is not treated as a pair: the LF just yields an empty line, which is skipped.
    // textSections keeps blank lines and so has to pair them.
    i = e < n ? e + 1 : n;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // The name ends at the first "]" and what follows is ignored; without a "]" the rest of the
      // line is the name. For "[ab]" close is 3, so two characters are taken.
      std::size_t close = line.find(']');
      std::string name(trimBlanks(
          line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
      if (ini.find(name)) {
        current = nullptr;  // a repeated section: only the first one counts
      } else {
        ini.sections.emplace_back(name, std::vector<IniEntry>{});
        current = &ini.sections.back().second;
      }
      continue;
    }
    if (!current) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trimBlanks(line.substr(0, eq));
    if (key.empty()) continue;
    // Only the first "=" separates, so a value may itself contain "=".
    current->push_back({std::string(key), settingsValueAsRead(line.substr(eq + 1))});
  }
  return ini;
}

std::string homeFolder() {
  // An empty HOME counts as unset and falls through to the user database.
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

std::string errorText(int err, const std::string& path) {
  return systemErrorText(err) + ": " + path;
}

}  // namespace

std::string settingsValueAsRead(std::string_view raw) {
  std::string_view v = trimBlanks(raw);
  // Only one pair is removed, and only when both ends are the same quote character. Blanks inside
  // the quotes stay, which is how valueAsWritten protects them.
  if (v.size() >= 2 && isQuote(v.front()) && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  // The cut comes after unquoting, so quotes added on writing do not use up the length limit.
  return std::string(cutToUtf16Units(v, kMaxSettingsValueLength));
}

std::string settingsFileLocation(const std::string& executablePath, bool executableFolderWritable,
                                 const std::string& xdgConfigHome, const std::string& home) {
  namespace fs = std::filesystem;
  // A program kept in a writable folder has its settings beside it: /opt/x/app gives
  // /opt/x/app.ini.
  if (executableFolderWritable && !executablePath.empty()) {
    fs::path p(executablePath);
    p.replace_extension(".ini");
    return p.string();
  }
  // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask; otherwise the
  // file's place would depend on the current folder.
  fs::path base = (!xdgConfigHome.empty() && xdgConfigHome.front() == '/')
                      ? fs::path(xdgConfigHome)
                      : fs::path(home) / ".config";
  return (base / "lorvane" / "lorvane.ini").string();
}

bool executableFolderWritable(const std::string& executableFolder) {
  // Write access alone is not enough: a folder with the installed library directory counts as an
  // installation even when this user may write there, and its settings go to the user's
  // configuration folder.
  return access(executableFolder.c_str(), W_OK) == 0 &&
         !directoryExists(installedLibraryDirectory(executableFolder));
}

std::string settingsFilePath() {
  std::string exe;
  std::error_code ec;
  // The link names the running executable itself, whatever argv[0] or the current folder is. If it
  // cannot be read, exe stays empty and the configuration folder is used.
  auto target = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) exe = target.string();
  bool writable = false;
  if (!exe.empty()) writable = executableFolderWritable(std::filesystem::path(exe).parent_path());
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  return settingsFileLocation(exe, writable, xdg ? xdg : "", homeFolder());
}

std::string formatSettings(const SettingsToWrite& settings) {
  std::string out;
  auto section = [&out](const char* name) {
    if (!out.empty()) out += "\n";
    out.append("[").append(name).append("]\n");
  };
  auto entry = [&out](const std::string& key, const std::string& value) {
    out.append(key).append("=").append(valueAsWritten(value)).append("\n");
  };

  bool any = false;
  for (std::size_t k = 0; k < settings.pathHistory.size(); ++k) {
    // Keys keep their position in the list, so skipped entries leave gaps: if only the second path
    // qualifies, the file holds just path1. That is harmless, as parseSettings goes by the order
    // of the entries and not by their numbers.
    const PathHistoryEntry& e = settings.pathHistory[k];
    // Lengths in characters, as the user sees them.
    if (e.isRoot || utf8ToUtf16(e.text).size() <= kMaxUnsavedPathLength) continue;
    // The header waits for the first path that qualifies, so no empty section is written.
    // keepForeignLines does not bring back an old history section that is absent here, so a
    // cleared history disappears from the file.
    if (!any) section(kPathHistorySection);
    any = true;
    entry("path" + std::to_string(k), e.text);
  }
  if (!settings.findHistory.empty()) {
    section(kFindHistorySection);
    for (std::size_t k = 0; k < settings.findHistory.size(); ++k)
      entry("find" + std::to_string(k), settings.findHistory[k]);
  }
  section(kFileTypeSection);
  for (std::size_t k = 0; k < kFileTypeCount; ++k)
    entry(kFileTypeKeys[k], settings.typeTicks[k] ? "1" : "0");
  // Always written, so that a user finds the option to edit.
  section(kOptionsSection);
  // 0 stands for "not set": parseSettings accepts only positive numbers and leaves its default in
  // place when it reads 0.
  entry(kWorkersKey, std::to_string(settings.workers > 0 ? settings.workers : 0));
  entry(kFileTimeoutKey,
        std::to_string(settings.fileTimeoutSeconds > 0 ? settings.fileTimeoutSeconds
                                                       : kDefaultFileTimeoutSeconds));
  if (settings.fileMemoryMegabytes > 0)
    entry(kFileMemoryKey, std::to_string(settings.fileMemoryMegabytes));
  if (settings.cacheLimitMegabytes > 0)
    entry(kCacheLimitKey, std::to_string(settings.cacheLimitMegabytes));
  if (settings.textCacheOff) entry(kTextCacheKey, "0");
  if (!settings.windowState.empty()) {
    section(kWindowSection);
    for (const auto& [key, value] : settings.windowState) entry(key, value);
  }
  return out;
}

SettingsRead parseSettings(const std::string& fileBytes) {
  IniSections ini = parseIni(decodeSettingsText(fileBytes));
  SettingsRead read;
  if (const auto* paths = ini.find(kPathHistorySection))
    for (const IniEntry& e : *paths) read.pathHistory.push_back(e.value);
  if (const auto* texts = ini.find(kFindHistorySection))
    for (const IniEntry& e : *texts) read.findHistory.push_back(e.value);
  if (const auto* types = ini.find(kFileTypeSection)) {
    for (std::size_t k = 0; k < kFileTypeCount; ++k) {
      for (const IniEntry& e : *types) {
        if (!sameAsciiIgnoringCase(e.key, kFileTypeKeys[k])) continue;
        long long v = 0;
        // A key that is present but not an integer unticks the type, while a non-zero number, even
        // "-1", ticks it. A type without a key keeps the default of SettingsRead.
        read.typeTicks[k] = parseInteger(e.value, v) && v != 0;
        break;  // the first key of that name counts
      }
    }
  }
  if (const auto* options = ini.find(kOptionsSection)) {
    // The first key of each name counts.
    auto positive = [&](const char* key, int& into) {
      for (const IniEntry& e : *options) {
        if (!sameAsciiIgnoringCase(e.key, key)) continue;
        long long v = 0;
        if (parseInteger(e.value, v) && v > 0 && v <= INT_MAX) into = static_cast<int>(v);
        // Returns even when the number was unusable: a later key of the same name is not tried,
        // and the default stays.
        return;
      }
    };
    positive(kWorkersKey, read.workers);
    positive(kFileTimeoutKey, read.fileTimeoutSeconds);
    positive(kFileMemoryKey, read.fileMemoryMegabytes);
    positive(kCacheLimitKey, read.cacheLimitMegabytes);
    for (const IniEntry& e : *options) {
      if (!sameAsciiIgnoringCase(e.key, kTextCacheKey)) continue;
      long long v = 1;
      read.textCacheOff = parseInteger(e.value, v) && v == 0;
      break;
    }
  }
  if (const auto* window = ini.find(kWindowSection))
    for (const IniEntry& e : *window) read.windowState.emplace_back(e.key, e.value);
  return read;
}

SettingsRead readSettingsFile(const std::string& path) {
  std::string bytes;
  // A file that cannot be read is no error here: the caller gets the defaults, and fileFound tells
  // the two cases apart.
  if (!readWholeFile(path, bytes)) return {};
  SettingsRead read = parseSettings(bytes);
  read.fileFound = true;
  return read;
}

namespace {

struct TextSection {
  std::string name;  // empty: the lines before the first section
  std::string header;
  std::vector<std::string> lines;
};

// Unlike parseIni, this keeps the lines as they stand, with blank lines, comments and repeated
// sections, because keepForeignLines writes them out again.
std::vector<TextSection> textSections(const std::string& text) {
  // The nameless first element exists even for empty text, so front() is valid for the callers and
  // real sections start at index 1.
  std::vector<TextSection> out(1);
  std::size_t i = 0, n = text.size();
  while (i < n) {
    std::size_t e = text.find_first_of("\r\n", i);
    if (e == std::string::npos) e = n;
    std::string line = text.substr(i, e - i);
    i = e < n ? e + 1 : n;
    // Takes CR LF as one line end; otherwise each such line would be followed by a blank one that
    // is not in the file.
    if (e < n && text[e] == '\r' && i < n && text[i] == '\n') ++i;
    std::string_view t = trimBlanks(line);
    if (!t.empty() && t.front() == '[') {
      std::size_t close = t.find(']');
      out.push_back({std::string(trimBlanks(t.substr(
                         1, close == std::string_view::npos ? std::string_view::npos : close - 1))),
                     line,
                     {}});
      continue;
    }
    out.back().lines.push_back(std::move(line));
  }
  return out;
}

bool isComment(std::string_view line) {
  std::string_view t = trimBlanks(line);
  return !t.empty() && (t.front() == ';' || t.front() == '#');
}

std::string keyOf(std::string_view line) {
  std::string_view t = trimBlanks(line);
  std::size_t eq = t.find('=');
  return eq == std::string_view::npos ? std::string() : std::string(trimBlanks(t.substr(0, eq)));
}

bool isHistorySection(std::string_view name) {
  return sameAsciiIgnoringCase(name, kPathHistorySection) ||
         sameAsciiIgnoringCase(name, kFindHistorySection);
}

bool isOwnSection(std::string_view name) {
  for (const char* own : {kPathHistorySection, kFindHistorySection, kFileTypeSection,
                          kOptionsSection, kWindowSection})
    if (sameAsciiIgnoringCase(name, own)) return true;
  return false;
}

// known is the history as read at start-up. An entry in it that is absent from into was deleted in
// this window, so it must not come back from the file; one that is not in it was added by another
// window since.
void appendMissing(std::vector<std::string>& into, const std::vector<std::string>& candidates,
                   const std::vector<std::string>& known) {
  for (const std::string& c : candidates) {
    bool seen = false;
    for (const std::string& k : known) seen = seen || k == c;
    if (seen) continue;  // there at start-up: kept or deleted here, as this window says
    // Checked against into as it grows, so entries appended earlier in this loop count too.
    if (historyAccepts(into, c)) into.push_back(c);
  }
}

// Holds an exclusive lock on a folder while it lives; gives up after a few seconds
// (another process holding it that long has hung) rather than hang the close.
class FolderLock {
 public:
  // The folder is locked rather than the settings file, because saving replaces that file by
  // rename: a lock on it would stay with the old file, and the next process would lock the new one
  // without waiting.
  explicit FolderLock(const std::string& folder)
      : fd_(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    // 500 tries 10 ms apart make about 5 seconds. After that, or when the folder cannot be opened
    // or locked, the constructor returns without the lock and the save goes ahead.
    for (int tries = 0; tries < 500; ++tries) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
      if (errno != EWOULDBLOCK && errno != EINTR) return;
      ::usleep(10000);
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

}  // namespace

// The result follows the section order of newText, then adds the foreign sections of oldText in
// their old order. Line ends come out as LF.
std::string keepForeignLines(const std::string& oldText, const std::string& newText) {
  const std::vector<TextSection> old = textSections(oldText);
  const std::vector<TextSection> fresh = textSections(newText);
  std::string out;
  auto line = [&out](const std::string& l) { out.append(l).append("\n"); };
  // Comments above the first section stay on top.
  bool any = false;
  for (const std::string& l : old.front().lines)
    if (isComment(l)) line(l), any = true;
  if (any) out += "\n";
  auto oldSection = [&](const std::string& name) -> const TextSection* {
    for (std::size_t k = 1; k < old.size(); ++k)
      if (sameAsciiIgnoringCase(old[k].name, name)) return &old[k];
    return nullptr;
  };
  bool first = true;
  for (std::size_t k = 1; k < fresh.size(); ++k) {
    const TextSection& s = fresh[k];
    if (!first) out += "\n";
    first = false;
    line(s.header);
    const TextSection* before = oldSection(s.name);
    if (before)
      for (const std::string& l : before->lines)
        if (isComment(l)) line(l);
    std::vector<std::string> keys;
    for (const std::string& l : s.lines) {
      if (trimBlanks(l).empty()) continue;
      line(l);
      keys.push_back(keyOf(l));
    }
    // History keys are only positions, so an old find3 beyond the end of a shorter new list would
    // revive a deleted entry; old history lines are therefore not carried over.
    if (!before || isHistorySection(s.name)) continue;
    // This program's own options are written whenever they differ from their defaults:
    // one that is missing now went back to its default and is not kept from before
    // (else a cache turned on again would stay off).
    const bool options = sameAsciiIgnoringCase(s.name, kOptionsSection);
    for (const std::string& l : before->lines) {
      const std::string key = keyOf(l);
      if (key.empty()) continue;
      if (options &&
          (sameAsciiIgnoringCase(key, kTextCacheKey) || sameAsciiIgnoringCase(key, kCacheLimitKey)))
        continue;
      bool written = false;
      for (const std::string& k2 : keys) written = written || sameAsciiIgnoringCase(k2, key);
      if (!written) line(l);
    }
  }
  // Sections of other programs or later versions, as they were.
  for (std::size_t k = 1; k < old.size(); ++k) {
    if (isOwnSection(old[k].name)) continue;
    if (!first) out += "\n";
    first = false;
    line(old[k].header);
    // Trailing blank lines are dropped because a separator is written before each section; keeping
    // both would make the file grow by a line with every save.
    std::vector<std::string> lines = old[k].lines;
    while (!lines.empty() && trimBlanks(lines.back()).empty()) lines.pop_back();
    for (const std::string& l : lines) line(l);
  }
  return out;
}

SettingsToWrite mergedWithOtherWindows(const SettingsToWrite& settings, const SettingsRead& startup,
                                       const SettingsRead& now) {
  SettingsToWrite merged = settings;
  std::vector<std::string> paths;
  for (const PathHistoryEntry& e : merged.pathHistory) paths.push_back(e.text);
  // Marks where this window's own entries end. They stay in front with their isRoot flags; only
  // the texts after this index are added, as entries that are not roots.
  const std::size_t own = paths.size();
  appendMissing(paths, now.pathHistory, startup.pathHistory);
  for (std::size_t k = own; k < paths.size(); ++k) merged.pathHistory.push_back({paths[k], false});
  appendMissing(merged.findHistory, now.findHistory, startup.findHistory);
  return merged;
}

void writeSettingsFile(const std::string& path, const SettingsToWrite& settings,
                       const SettingsRead* startup) {
  namespace fs = std::filesystem;
  fs::path target(path);
  std::error_code ec;
  if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), ec);
    if (ec) throw SettingsFileError(errorText(ec.value(), target.parent_path().string()));
  }

  // Another window of this program may be saving the same file: one at a time, each
  // merging with what the other wrote.
  FolderLock lock(target.parent_path().string());
  std::string oldBytes;
  const bool hadFile = readWholeFile(path, oldBytes);
  std::string text;
  if (hadFile) {
    // Read after the lock is taken, so it includes what another window has just saved. Without
    // startup there is nothing to tell new entries from deleted ones, and this window's history is
    // written alone.
    const SettingsRead now = parseSettings(oldBytes);
    text = keepForeignLines(
        decodeSettingsText(oldBytes),
        formatSettings(startup ? mergedWithOtherWindows(settings, *startup, now) : settings));
  } else {
    text = formatSettings(settings);
  }
  // The temporary file lies in the same folder, since rename replaces a file in one step only
  // within one file system.
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) throw SettingsFileError(errorText(errno, path));
  struct stat old {};
  // mkstemp creates the file with mode 0600; this gives it the permission bits of the file it
  // replaces, or 0644 for a new one.
  mode_t mode = (stat(path.c_str(), &old) == 0) ? (old.st_mode & 07777) : 0644;
  fchmod(fd, mode);

  int err = 0;
  std::size_t done = 0;
  while (done < text.size() && err == 0) {
    // write may take only part of the text or be interrupted by a signal; the loop goes on from
    // done in both cases.
    ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w < 0) {
      if (errno != EINTR) err = errno;
    } else {
      done += static_cast<std::size_t>(w);
    }
  }
  // The data must reach the disk before the rename, or a crash could leave an empty or partial
  // file under the real name. From here on err keeps the first failure, and each later step but
  // close is skipped once it is set.
  if (err == 0 && fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && std::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    throw SettingsFileError(errorText(err, path));
  }
}

}  // namespace lorvane
