// The text cache: for each document a reader helper read, the text units its matcher
// searches (or the failure it ended in), kept so that the next search of the same file
// answers from them instead of reading the document again.
//
// An entry answers only for the file that was read: the same path, device, inode, size,
// modification and change times (nanoseconds), the same reader and reader version, and
// the same reading options. A file whose times lie within kFreshSeconds of the moment it
// was cached may still have been being written then: it is read again.
//
// Storage: one SQLite database in WAL mode under the cache folder, the units of an entry
// serialised and compressed with zstd, each entry checked (sizes and a CRC-32) when it
// is read; a bad entry is dropped and answers nothing. Several processes may use one
// cache folder at once (SQLite's own locking). The database is kept under a size limit
// by dropping the entries used least recently.
//
// A cache that cannot be opened or written turns itself off (enabled() false, reason()
// says why) and answers nothing from then on: the search reads every file as if there
// were no cache.
//
// Threading: every member may be called from any thread. Look-ups run side by side,
// each on a connection of its own; writes are serialised on one connection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace lorvane::cache {

// What tells one file from another, or from itself before a change.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;  // st_mtim, nanoseconds since the epoch
  std::int64_t changedNs = 0;   // st_ctim
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at path (links followed, as the readers open them);
// nullopt when it cannot be read.
std::optional<FileIdentity> identityOf(const std::string& path);

struct EntryKey {
  std::string path;  // the file system's bytes
  FileIdentity file;
  std::uint32_t reader = 0;         // which reader read it
  std::uint32_t readerVersion = 0;  // raised whenever that reader's output could change
  std::uint64_t options = 0;        // the reading options that change what it yields
};

// One searched unit (a cell, a paragraph, a slide paragraph, a page's text, a text
// object): the reader's own locator (page, sheet and cell, story ...) and where its text
// ends in the document's text.
struct UnitSpan {
  std::uint64_t place = 0;
  std::size_t end = 0;
  bool operator==(const UnitSpan&) const = default;
};

// A failure-log entry as the reader recorded it, and how many units it had handed
// over by then: a reader that stops at the first unit holding a text reaches the
// failure only when none of those units holds one.
struct CachedFailure {
  std::uint8_t kind = 0;
  std::string text;
  std::uint32_t afterUnits = 0;
  bool operator==(const CachedFailure&) const = default;
};

struct Document {
  // How the units compare with the texts, as the reader that yielded them says.
  std::uint8_t comparison = 0;
  // Every unit's text, one after another: unit i's is text[units[i - 1].end, units[i].end).
  // (One buffer, not a string per unit: a workbook hands over a million small cells.)
  std::u16string text;
  std::vector<UnitSpan> units;
  // Names the places refer to (a workbook's sheet names, say), by index.
  std::vector<std::u16string> labels;
  std::vector<CachedFailure> failures;

  void add(std::uint64_t place, std::u16string_view unit) {
    text.append(unit);
    units.push_back({place, text.size()});
  }
  std::size_t unitCount() const { return units.size(); }
  std::uint64_t place(std::size_t i) const { return units[i].place; }
  std::u16string_view unitText(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : units[i - 1].end;
    return std::u16string_view(text).substr(begin, units[i].end - begin);
  }
  void clearUnits() {
    text.clear();
    units.clear();
  }
  bool operator==(const Document&) const = default;
};

// Seconds around the moment of caching within which a file's times make it suspect.
inline constexpr std::int64_t kFreshSeconds = 2;
// Bounds of one entry, checked when it is written and again when it is read.
inline constexpr std::uint64_t kMaxEntryBytes = 256ull << 20;
inline constexpr std::uint32_t kMaxUnits = 16u << 20;
inline constexpr std::uint64_t kDefaultLimitBytes = 1ull << 30;

// An entry made ready to be written: serialised, compressed and checked, the part of a
// store that needs neither the database nor its lock.
struct PackedEntry {
  EntryKey key;
  std::string packed;  // the compressed serialised document
  std::string head;    // the document without its units
  std::string filter;
  std::uint64_t rawSize = 0;
  std::uint32_t checksum = 0;      // of packed
  std::uint32_t headChecksum = 0;  // of head and filter
};

// The cache folder of the user: $XDG_CACHE_HOME/lorvane, else ~/.cache/lorvane.
std::string defaultDirectory();

// The serialised form of a document (before compression), and back; nullopt for bytes
// that are not a well-formed document.
std::string encodeDocument(const Document& document);
std::optional<Document> decodeDocument(const std::string& bytes);

class TextCache {
 public:
  // Opens (creating where needed) the cache in folder, which is made 0700, its database
  // 0600. A damaged database file is replaced by an empty one.
  TextCache(const std::string& folder, std::uint64_t limitBytes = kDefaultLimitBytes);
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  bool enabled() const;
  const std::string& folder() const { return folder_; }
  std::uint64_t limitBytes() const { return limitBytes_; }
  // Why the cache turned itself off; empty while it is on.
  std::string reason() const;

  // The entry for key, when one is there and valid for it. mayHold, when given, is
  // asked with the filter the entry was stored with: when it answers false, the units
  // are not unpacked and the document comes back without them (its comparison and
  // failures only), as for a document that holds none of the texts.
  using FilterTest = std::function<bool(std::string_view filter)>;
  std::optional<Document> find(const EntryKey& key, const FilterTest& mayHold = {});
  // Keeps document for key, replacing what was kept for the path before, with a filter
  // that lets a later find tell cheaply that it cannot hold a text (filter's meaning is
  // the caller's). A document larger than the bounds is not kept.
  void store(const EntryKey& key, const Document& document, const std::string& filter = {});
  // store in two steps: pack (on any thread, without the lock; nullopt for a document
  // larger than the bounds), then write, which keeps many packed entries in one
  // transaction.
  static std::optional<PackedEntry> pack(const EntryKey& key, const Document& document,
                                         std::string filter = {});
  void write(std::span<const PackedEntry> entries);
  // Bytes the database takes on disk.
  std::uint64_t sizeBytes();
  // Drops every entry.
  void clear();
  // Turns the cache off for good with reason (another process of the run found it
  // could not be written); no effect when it is off already.
  void turnOffFor(const std::string& reason);

 private:
  bool openDatabase(const std::string& file);
  void turnOff(const std::string& why, bool damaged = false);
  // A connection for one look-up, and its return.
  struct Lookup;
  Lookup* takeReader();
  void giveBack(Lookup* lookup);
  void evictIfOver();
  // Removes an entry and its text (the caller holds the lock).
  void dropEntry(std::int64_t rowid);
  bool exec(const char* sql);

  mutable std::mutex mutex_;
  sqlite3* db_ = nullptr;      // the connection that writes
  std::vector<Lookup*> idle_;  // connections for look-ups, not in use
  std::string folder_;
  std::uint64_t limitBytes_;
  std::string reason_;
  unsigned storesSinceCheck_ = 0;
  bool damaged_ = false;
};

}  // namespace lorvane::cache
