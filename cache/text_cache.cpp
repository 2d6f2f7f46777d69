#include "cache/text_cache.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

namespace lorvane::cache {
namespace {

constexpr std::uint32_t kMagic = 0x3543564c;  // "LVC5"
constexpr int kSchemaVersion = 4;
constexpr int kCompressionLevel = 1;
constexpr int kBusyTimeoutMs = 10000;
// An entry's use is written back at most this often: a warm search should not turn
// every read into a write.
constexpr std::int64_t kUseResolutionNs = 600'000'000'000;
// How many stores pass between two looks at the database's size.
constexpr unsigned kStoresPerSizeCheck = 32;
constexpr const char* kDatabaseName = "text-cache.sqlite";

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::int64_t toNs(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void putU32(std::string& out, std::uint32_t v) {
  const char bytes[4] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                         static_cast<char>((v >> 16) & 0xff), static_cast<char>(v >> 24)};
  out.append(bytes, 4);
}

// One compression and one decompression context per thread, kept between entries: making
// them anew for each takes longer than packing a small document.
ZSTD_CCtx* compressionContext() {
  thread_local std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(),
                                                                            ZSTD_freeCCtx);
  return context.get();
}

ZSTD_DCtx* decompressionContext() {
  thread_local std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(),
                                                                            ZSTD_freeDCtx);
  return context.get();
}

void putText(std::string& out, std::u16string_view text) {
  putU32(out, static_cast<std::uint32_t>(text.size()));
  out.append(reinterpret_cast<const char*>(text.data()), 2 * text.size());
}

// A unit's text is kept a byte a character when every character fits in one (digits,
// Latin text): most cells are numbers.
bool narrow(std::u16string_view text) {
  char16_t all = 0;  // (no early exit: the loop runs in vector registers)
  for (char16_t c : text) all |= c;
  return all < 0x100;
}

class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  bool u8(std::uint8_t& v) {
    if (left() < 1) return false;
    v = static_cast<std::uint8_t>(bytes_[pos_++]);
    return true;
  }
  bool u32(std::uint32_t& v) {
    if (left() < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i)
      v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return true;
  }
  bool u64(std::uint64_t& v) {
    std::uint32_t lo = 0, hi = 0;
    if (!u32(lo) || !u32(hi)) return false;
    v = lo | (static_cast<std::uint64_t>(hi) << 32);
    return true;
  }
  bool text(std::u16string& to) {
    std::uint32_t length = 0;
    if (!u32(length) || length > left() / 2) return false;
    to.resize(length);
    static_assert(std::endian::native == std::endian::little, "units are kept little-endian");
    std::memcpy(to.data(), bytes_.data() + pos_, 2 * std::size_t{length});
    pos_ += 2 * std::size_t{length};
    return true;
  }
  bool varint(std::uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      std::uint8_t byte = 0;
      if (!u8(byte)) return false;
      v |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
      if (!(byte & 0x80)) return true;
    }
    return false;  // longer than any 64-bit number
  }
  const char* take(std::size_t n) {
    if (left() < n) return nullptr;
    const char* at = bytes_.data() + pos_;
    pos_ += n;
    return at;
  }
  bool raw(void* to, std::size_t n) {
    if (left() < n) return false;
    std::memcpy(to, bytes_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  std::size_t left() const { return bytes_.size() - pos_; }

 private:
  const std::string& bytes_;
  std::size_t pos_ = 0;
};

// A prepared statement that finalises itself.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  explicit operator bool() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  void bind(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  void bind(int i, const std::string& blob) {
    sqlite3_bind_blob64(stmt_, i, blob.data(), blob.size(), SQLITE_STATIC);
  }
  int step() { return sqlite3_step(stmt_); }
  std::int64_t column(int i) const { return sqlite3_column_int64(stmt_, i); }
  void finalize() {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

bool isDamage(int code) {
  const int primary = code & 0xff;
  // (A short read: the file ends before the pages it says it has, a file cut short.)
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || code == SQLITE_IOERR_SHORT_READ;
}

void removeDatabaseFiles(const std::string& file) {
  for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((file + suffix).c_str());
}

}  // namespace

std::optional<FileIdentity> identityOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  FileIdentity id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.modifiedNs = toNs(st.st_mtim);
  id.changedNs = toNs(st.st_ctim);
  return id;
}

std::string defaultDirectory() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/lorvane";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.cache/lorvane";
}

// The serialised form: a header (magic, comparison, counts); the units' table (each
// place as the difference from the one before, zigzag varint, and its length with a bit
// that says it is kept a byte a character, varint); the units' texts one after another;
// the labels; the failures. Little-endian throughout.
std::string encodeDocument(const Document& document) {
  const std::size_t count = document.unitCount();
  std::vector<bool> narrowed(count);
  // The header, each unit's two varints at their longest, and its text.
  std::size_t size = 17 + 20 * count;
  for (std::size_t i = 0; i < count; ++i) {
    const std::u16string_view text = document.unitText(i);
    narrowed[i] = narrow(text);
    size += (narrowed[i] ? 1 : 2) * text.size();
  }
  // Written through a pointer into a buffer long enough for all of it (a workbook has a
  // million cells: a growth check per byte costs more than the writing), then cut to
  // what was written.
  std::string out(size, '\0');
  char* to = out.data();
  const auto put32 = [&to](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) *to++ = static_cast<char>((v >> (8 * k)) & 0xff);
  };
  const auto varint = [&to](std::uint64_t v) {
    while (v >= 0x80) {
      *to++ = static_cast<char>((v & 0x7f) | 0x80);
      v >>= 7;
    }
    *to++ = static_cast<char>(v);
  };
  put32(kMagic);
  *to++ = static_cast<char>(document.comparison);
  put32(static_cast<std::uint32_t>(count));
  put32(static_cast<std::uint32_t>(document.labels.size()));
  put32(static_cast<std::uint32_t>(document.failures.size()));
  std::uint64_t previous = 0;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t place = document.place(i);
    const auto delta = static_cast<std::int64_t>(place - previous);
    varint((static_cast<std::uint64_t>(delta) << 1) ^ static_cast<std::uint64_t>(delta >> 63));
    previous = place;
    const std::size_t end = document.units[i].end;
    varint((static_cast<std::uint64_t>(end - begin) << 1) | narrowed[i]);
    begin = end;
  }
  begin = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t end = document.units[i].end;
    const char16_t* from = document.text.data() + begin;
    if (narrowed[i]) {
      for (std::size_t k = begin; k < end; ++k) *to++ = static_cast<char>(*from++);
    } else {
      std::memcpy(to, from, 2 * (end - begin));
      to += 2 * (end - begin);
    }
    begin = end;
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  for (const std::u16string& label : document.labels) putText(out, label);
  for (const CachedFailure& failure : document.failures) {
    out.push_back(static_cast<char>(failure.kind));
    putU32(out, failure.afterUnits);
    putU32(out, static_cast<std::uint32_t>(failure.text.size()));
    out += failure.text;
  }
  return out;
}

std::optional<Document> decodeDocument(const std::string& bytes) {
  Reader in(bytes);
  std::uint32_t magic = 0, units = 0, labels = 0, failures = 0;
  std::uint8_t comparison = 0;
  if (!in.u32(magic) || magic != kMagic || !in.u8(comparison) || !in.u32(units) ||
      !in.u32(labels) || !in.u32(failures)) {
    return std::nullopt;
  }
  // Each unit takes at least 2 bytes, each label 4 and each failure 9: counts beyond
  // that are lies.
  if (units > kMaxUnits || units > in.left() / 2 || labels > in.left() / 4 ||
      failures > in.left() / 9) {
    return std::nullopt;
  }
  Document doc;
  doc.comparison = comparison;
  doc.units.resize(units);
  std::vector<bool> narrowed(units);
  std::uint64_t place = 0, textBytes = 0, textChars = 0;
  for (std::uint32_t i = 0; i < units; ++i) {
    std::uint64_t delta = 0, length = 0;
    if (!in.varint(delta) || !in.varint(length)) return std::nullopt;
    place += (delta >> 1) ^ (~(delta & 1) + 1);
    narrowed[i] = (length & 1) != 0;
    length >>= 1;
    // Every text must still fit in what is left.
    textBytes += (narrowed[i] ? 1 : 2) * length;
    if (length > in.left() || textBytes > in.left()) return std::nullopt;
    textChars += length;
    doc.units[i] = {place, static_cast<std::size_t>(textChars)};
  }
  doc.text.resize(static_cast<std::size_t>(textChars));
  static_assert(std::endian::native == std::endian::little, "units are kept little-endian");
  std::size_t at = 0;
  for (std::uint32_t i = 0; i < units; ++i) {
    const std::size_t length = doc.units[i].end - at;
    const char* from = in.take((narrowed[i] ? 1 : 2) * length);
    if (!from) return std::nullopt;
    if (narrowed[i]) {
      for (std::size_t k = 0; k < length; ++k)
        doc.text[at + k] = static_cast<unsigned char>(from[k]);
    } else {
      std::memcpy(doc.text.data() + at, from, 2 * length);
    }
    at = doc.units[i].end;
  }
  doc.labels.resize(labels);
  for (std::u16string& label : doc.labels) {
    if (!in.text(label)) return std::nullopt;
  }
  doc.failures.resize(failures);
  for (CachedFailure& failure : doc.failures) {
    std::uint32_t length = 0;
    if (!in.u8(failure.kind) || !in.u32(failure.afterUnits) || failure.afterUnits > units ||
        !in.u32(length) || length > in.left()) {
      return std::nullopt;
    }
    failure.text.resize(length);
    in.raw(failure.text.data(), length);
  }
  if (in.left() != 0) return std::nullopt;
  return doc;
}

// A connection for look-ups with its statements, prepared once.
struct TextCache::Lookup {
  sqlite3* conn = nullptr;
  sqlite3_stmt* select = nullptr;
  sqlite3_stmt* text = nullptr;
  ~Lookup() {
    sqlite3_finalize(select);
    sqlite3_finalize(text);
    sqlite3_close_v2(conn);
  }
};

TextCache::TextCache(const std::string& folder, std::uint64_t limitBytes)
    : folder_(folder), limitBytes_(limitBytes) {
  // No count of SQLite's memory: kept, it takes a process-wide lock for every allocation,
  // which look-ups side by side then wait on. (Refused once SQLite is in use: harmless.)
  static const bool counted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) != SQLITE_OK;
  (void)counted;
  std::lock_guard<std::mutex> lock(mutex_);
  // The folder, and each missing one above it, only for the user: the entries hold the
  // text of the user's documents.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      turnOff("cannot create " + part + ": " + std::strerror(errno));
      return;
    }
    if (slash == std::string::npos) break;
  }
  ::chmod(folder.c_str(), 0700);
  const std::string file = folder + "/" + kDatabaseName;
  if (openDatabase(file) || !damaged_) return;
  // A damaged or foreign database file is a cache that lost its entries (turnOff has
  // removed it): start afresh.
  reason_.clear();
  damaged_ = false;
  openDatabase(file);
}

TextCache::~TextCache() {
  for (Lookup* lookup : idle_) delete lookup;
  if (db_) sqlite3_close_v2(db_);
}

bool TextCache::openDatabase(const std::string& file) {
  if (db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  // Made here with its mode, so that the database (and SQLite's -wal and -shm files,
  // which take the database's mode) is never readable by others.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    turnOff("cannot open " + file + ": " + std::strerror(errno));
    return false;
  }
  ::fchmod(fd, 0600);
  ::close(fd);
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    turnOff("cannot open " + file + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
    return false;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db_, 1);
  // auto_vacuum takes effect only before the first table: it lets evictions give
  // their pages back to the file system.
  if (!exec("PRAGMA auto_vacuum=INCREMENTAL") || !exec("PRAGMA journal_mode=WAL") ||
      !exec("PRAGMA synchronous=NORMAL") ||
      !exec("CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER)")) {
    return false;
  }
  // The schema, once more inside the transaction that makes it: another process may
  // be making it at the same moment.
  const auto schema = [this]() -> std::optional<std::int64_t> {
    Statement version(db_, "SELECT value FROM meta WHERE key='schema'");
    if (!version) {
      turnOff(std::string("cannot read the cache: ") + sqlite3_errmsg(db_));
      return std::nullopt;
    }
    const int rc = version.step();
    if (rc == SQLITE_ROW) return version.column(0);
    if (rc == SQLITE_DONE) return 0;
    turnOff(std::string("cannot read the cache: ") + sqlite3_errstr(rc), isDamage(rc));
    return std::nullopt;
  };
  std::optional<std::int64_t> version = schema();
  if (!version) return false;
  if (*version == kSchemaVersion) return true;
  if (!exec("BEGIN IMMEDIATE")) return false;
  version = schema();
  if (!version) return false;
  if (*version == kSchemaVersion) return exec("COMMIT");
  // New, or written by another version of this program: its entries mean nothing here.
  // An entry's text lies in a table of its own, so that a look-up that the filter
  // answers, and the mark of an entry's use, never touch the text's pages.
  return exec("DROP TABLE IF EXISTS entries") && exec("DROP TABLE IF EXISTS payloads") &&
         exec(
             "CREATE TABLE entries("
             " path BLOB NOT NULL, reader INTEGER NOT NULL, options INTEGER NOT NULL,"
             " device INTEGER, inode INTEGER, size INTEGER, mtime INTEGER, ctime INTEGER,"
             " reader_version INTEGER, cached_at INTEGER, used_at INTEGER,"
             " raw_size INTEGER, checksum INTEGER, head BLOB, filter BLOB, head_checksum INTEGER,"
             " UNIQUE(path, reader, options))") &&
         exec("CREATE TABLE payloads(id INTEGER PRIMARY KEY, payload BLOB)") &&
         exec("CREATE INDEX entries_used ON entries(used_at)") &&
         exec(
             ("INSERT OR REPLACE INTO meta VALUES('schema'," + std::to_string(kSchemaVersion) + ")")
                 .c_str()) &&
         exec("COMMIT");
}

bool TextCache::exec(const char* sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
  if (rc == SQLITE_OK) return true;
  std::string why = error ? error : sqlite3_errstr(rc);
  sqlite3_free(error);
  turnOff(
      std::string(isDamage(rc) ? "the cache file is damaged: " : "cannot write the cache: ") + why,
      isDamage(rc));
  return false;
}

void TextCache::turnOff(const std::string& why, bool damaged) {
  if (reason_.empty()) reason_ = why;
  for (Lookup* lookup : idle_) delete lookup;
  idle_.clear();
  if (db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  // A damaged file would turn every later run off as well: it goes, and the next run
  // starts with an empty cache. Processes still using it fail their next statement and
  // turn off too.
  if (damaged) {
    damaged_ = true;
    removeDatabaseFiles(folder_ + "/" + kDatabaseName);
  }
}

bool TextCache::enabled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return db_ != nullptr;
}

std::string TextCache::reason() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reason_;
}

TextCache::Lookup* TextCache::takeReader() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!db_) return nullptr;
  if (!idle_.empty()) {
    Lookup* lookup = idle_.back();
    idle_.pop_back();
    return lookup;
  }
  auto lookup = std::make_unique<Lookup>();
  const std::string file = folder_ + "/" + kDatabaseName;
  if (sqlite3_open_v2(file.c_str(), &lookup->conn, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    return nullptr;
  }
  sqlite3_busy_timeout(lookup->conn, kBusyTimeoutMs);
  sqlite3_extended_result_codes(lookup->conn, 1);
  if (sqlite3_prepare_v3(lookup->conn,
                         "SELECT rowid, device, inode, size, mtime, ctime, reader_version,"
                         " cached_at, used_at, raw_size, checksum, head, filter, head_checksum"
                         " FROM entries WHERE path=? AND reader=? AND options=?",
                         -1, SQLITE_PREPARE_PERSISTENT, &lookup->select, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v3(lookup->conn, "SELECT payload FROM payloads WHERE id=?", -1,
                         SQLITE_PREPARE_PERSISTENT, &lookup->text, nullptr) != SQLITE_OK) {
    return nullptr;
  }
  return lookup.release();
}

void TextCache::giveBack(Lookup* lookup) {
  if (!lookup) return;
  sqlite3_reset(lookup->select);
  sqlite3_clear_bindings(lookup->select);
  sqlite3_reset(lookup->text);
  sqlite3_clear_bindings(lookup->text);
  std::lock_guard<std::mutex> lock(mutex_);
  // Kept for the next look-up while the cache is on; a few are enough for the threads.
  if (db_ && idle_.size() < 16)
    idle_.push_back(lookup);
  else
    delete lookup;
}

std::optional<Document> TextCache::find(const EntryKey& key, const FilterTest& mayHold) {
  // Look-ups run side by side, each on a connection of its own; only the writes that
  // follow one (dropping a damaged entry, marking its use) take the cache's lock.
  Lookup* lookup = takeReader();
  if (!lookup) return std::nullopt;
  struct GiveBack {
    TextCache& cache;
    Lookup* lookup;
    ~GiveBack() { cache.giveBack(lookup); }
  } giveBack{*this, lookup};
  sqlite3_stmt* const select = lookup->select;
  const auto column = [select](int i) { return sqlite3_column_int64(select, i); };
  sqlite3_bind_blob64(select, 1, key.path.data(), key.path.size(), SQLITE_STATIC);
  sqlite3_bind_int64(select, 2, static_cast<std::int64_t>(key.reader));
  sqlite3_bind_int64(select, 3, static_cast<std::int64_t>(key.options));
  const int rc = sqlite3_step(select);
  if (rc != SQLITE_ROW) {
    if (isDamage(rc)) {
      std::lock_guard<std::mutex> lock(mutex_);
      turnOff(std::string("the cache file is damaged: ") + sqlite3_errstr(rc), true);
    }
    return std::nullopt;
  }
  const std::int64_t rowid = column(0);
  FileIdentity kept;
  kept.device = static_cast<std::uint64_t>(column(1));
  kept.inode = static_cast<std::uint64_t>(column(2));
  kept.size = column(3);
  kept.modifiedNs = column(4);
  kept.changedNs = column(5);
  const std::int64_t cachedAt = column(7);
  const std::int64_t usedAt = column(8);
  const std::int64_t window = kFreshSeconds * 1'000'000'000;
  if (!(kept == key.file) || column(6) != key.readerVersion ||
      std::llabs(cachedAt - kept.modifiedNs) < window ||
      std::llabs(cachedAt - kept.changedNs) < window) {
    return std::nullopt;
  }
  const std::int64_t rawSize = column(9);
  const auto checksum = static_cast<std::uint32_t>(column(10));
  std::optional<Document> doc;
  bool unpack = true;
  {
    // The head (comparison and failures) and the filter, checked together.
    const auto* head = static_cast<const char*>(sqlite3_column_blob(select, 11));
    const int headSize = sqlite3_column_bytes(select, 11);
    const auto* filter = static_cast<const char*>(sqlite3_column_blob(select, 12));
    const int filterSize = sqlite3_column_bytes(select, 12);
    // (crc32 of a null buffer is its initial value, not the running one: skip empties.)
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(head), static_cast<uInt>(headSize));
    if (filterSize > 0)
      crc = crc32(crc, reinterpret_cast<const Bytef*>(filter), static_cast<uInt>(filterSize));
    const bool headSound =
        static_cast<std::uint32_t>(crc) == static_cast<std::uint32_t>(column(13)) && headSize > 0;
    if (headSound && mayHold &&
        !mayHold(std::string_view(filter ? filter : "", static_cast<std::size_t>(filterSize)))) {
      doc = decodeDocument(std::string(head, static_cast<std::size_t>(headSize)));
      unpack = false;
    } else if (!headSound) {
      unpack = false;  // damaged: dropped below
    }
  }
  sqlite3_reset(select);
  sqlite3_stmt* const text = lookup->text;
  if (unpack) {
    sqlite3_bind_int64(text, 1, rowid);
    unpack = sqlite3_step(text) == SQLITE_ROW;  // none: a torn entry, dropped below
  }
  const void* blob = unpack ? sqlite3_column_blob(text, 0) : nullptr;
  const int blobSize = unpack ? sqlite3_column_bytes(text, 0) : 0;
  if (unpack && rawSize >= 0 && static_cast<std::uint64_t>(rawSize) <= kMaxEntryBytes &&
      blobSize >= 0 &&
      crc32(0, static_cast<const Bytef*>(blob), static_cast<uInt>(blobSize)) == checksum &&
      ZSTD_getFrameContentSize(blob, blobSize) == static_cast<unsigned long long>(rawSize)) {
    std::string raw(static_cast<std::size_t>(rawSize), '\0');
    ZSTD_DCtx* context = decompressionContext();
    const std::size_t n =
        context ? ZSTD_decompressDCtx(context, raw.data(), raw.size(), blob,
                                      static_cast<std::size_t>(blobSize))
                : ZSTD_decompress(raw.data(), raw.size(), blob, static_cast<std::size_t>(blobSize));
    if (!ZSTD_isError(n) && n == raw.size()) doc = decodeDocument(raw);
  }
  sqlite3_reset(text);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!db_) return std::nullopt;
  if (!doc) {
    // A torn or damaged entry: gone, so that the file is read again and kept anew.
    dropEntry(rowid);
    return std::nullopt;
  }
  const std::int64_t now = nowNs();
  if (now - usedAt > kUseResolutionNs) {
    Statement touch(db_, "UPDATE entries SET used_at=? WHERE rowid=?");
    if (touch) {
      touch.bind(1, now);
      touch.bind(2, rowid);
      touch.step();
    }
  }
  return doc;
}

std::optional<PackedEntry> TextCache::pack(const EntryKey& key, const Document& document,
                                           std::string filter) {
  if (document.text.size() > kMaxEntryBytes || document.unitCount() > kMaxUnits)
    return std::nullopt;
  const std::string raw = encodeDocument(document);
  if (raw.size() > kMaxEntryBytes) return std::nullopt;
  PackedEntry entry;
  entry.key = key;
  entry.rawSize = raw.size();
  Document headOnly;
  headOnly.comparison = document.comparison;
  headOnly.failures = document.failures;
  // A failure's count of units before it stands without the units: none are there.
  for (CachedFailure& f : headOnly.failures) f.afterUnits = 0;
  entry.head = encodeDocument(headOnly);
  uLong headCrc = crc32(0, reinterpret_cast<const Bytef*>(entry.head.data()),
                        static_cast<uInt>(entry.head.size()));
  if (!filter.empty()) {
    headCrc = crc32(headCrc, reinterpret_cast<const Bytef*>(filter.data()),
                    static_cast<uInt>(filter.size()));
  }
  entry.headChecksum = static_cast<std::uint32_t>(headCrc);
  entry.filter = std::move(filter);
  // (A buffer kept for the thread: made anew it would be cleared, a byte at a time, for
  // every entry.)
  thread_local std::string buffer;
  struct Trim {  // a large document's buffer is not held on to
    ~Trim() {
      if (buffer.capacity() > (16u << 20)) std::string().swap(buffer);
    }
  } trim;
  buffer.resize(ZSTD_compressBound(raw.size()));
  ZSTD_CCtx* context = compressionContext();
  const std::size_t n = context ? ZSTD_compressCCtx(context, buffer.data(), buffer.size(),
                                                    raw.data(), raw.size(), kCompressionLevel)
                                : ZSTD_compress(buffer.data(), buffer.size(), raw.data(),
                                                raw.size(), kCompressionLevel);
  if (ZSTD_isError(n)) return std::nullopt;
  entry.packed.assign(buffer.data(), n);
  entry.checksum = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(entry.packed.data()), static_cast<uInt>(n)));
  return entry;
}

void TextCache::store(const EntryKey& key, const Document& document, const std::string& filter) {
  std::optional<PackedEntry> entry = pack(key, document, filter);
  if (entry) write(std::span<const PackedEntry>(&*entry, 1));
}

void TextCache::write(std::span<const PackedEntry> entries) {
  if (entries.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!db_) return;
  // The entries and their texts in one transaction, the text kept before under each
  // path gone.
  const auto failed = [this](int rc) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if ((rc & 0xff) == SQLITE_BUSY) return;  // another process holds it long: skip these
    turnOff(std::string(isDamage(rc) ? "the cache file is damaged: " : "cannot write the cache: ") +
                sqlite3_errstr(rc),
            isDamage(rc));
  };
  if (const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      rc != SQLITE_OK) {
    failed(rc);
    return;
  }
  Statement before(db_,
                   "DELETE FROM payloads WHERE id IN"
                   " (SELECT rowid FROM entries WHERE path=? AND reader=? AND options=?)");
  Statement put(db_,
                "INSERT OR REPLACE INTO entries(path, reader, options, device, inode, size, mtime,"
                " ctime, reader_version, cached_at, used_at, raw_size, checksum, head, filter,"
                " head_checksum)"
                " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  Statement putText(db_, "INSERT OR REPLACE INTO payloads(id, payload) VALUES(?,?)");
  if (!before || !put || !putText) {
    failed(sqlite3_errcode(db_));
    return;
  }
  const std::int64_t now = nowNs();
  std::uint64_t packedBytes = 0;
  for (const PackedEntry& entry : entries) {
    const EntryKey& key = entry.key;
    sqlite3_reset(before.get());
    before.bind(1, key.path);
    before.bind(2, static_cast<std::int64_t>(key.reader));
    before.bind(3, static_cast<std::int64_t>(key.options));
    if (const int rc = before.step(); rc != SQLITE_DONE) {
      failed(rc);
      return;
    }
    sqlite3_reset(put.get());
    put.bind(1, key.path);
    put.bind(2, static_cast<std::int64_t>(key.reader));
    put.bind(3, static_cast<std::int64_t>(key.options));
    put.bind(4, static_cast<std::int64_t>(key.file.device));
    put.bind(5, static_cast<std::int64_t>(key.file.inode));
    put.bind(6, key.file.size);
    put.bind(7, key.file.modifiedNs);
    put.bind(8, key.file.changedNs);
    put.bind(9, static_cast<std::int64_t>(key.readerVersion));
    put.bind(10, now);
    put.bind(11, now);
    put.bind(12, static_cast<std::int64_t>(entry.rawSize));
    put.bind(13, static_cast<std::int64_t>(entry.checksum));
    put.bind(14, entry.head);
    put.bind(15, entry.filter);
    put.bind(16, static_cast<std::int64_t>(entry.headChecksum));
    if (const int rc = put.step(); rc != SQLITE_DONE) {
      failed(rc);
      return;
    }
    sqlite3_reset(putText.get());
    putText.bind(1, sqlite3_last_insert_rowid(db_));
    putText.bind(2, entry.packed);
    if (const int rc = putText.step(); rc != SQLITE_DONE) {
      failed(rc);
      return;
    }
    packedBytes += entry.packed.size();
  }
  before.finalize();
  put.finalize();
  putText.finalize();
  if (const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); rc != SQLITE_OK) {
    failed(rc);
    return;
  }
  storesSinceCheck_ += static_cast<unsigned>(entries.size());
  if (storesSinceCheck_ >= kStoresPerSizeCheck || packedBytes > limitBytes_ / 64) {
    storesSinceCheck_ = 0;
    evictIfOver();
  }
}

void TextCache::dropEntry(std::int64_t rowid) {
  for (const char* sql : {"DELETE FROM entries WHERE rowid=?", "DELETE FROM payloads WHERE id=?"}) {
    Statement drop(db_, sql);
    if (!drop) continue;
    drop.bind(1, rowid);
    drop.step();
  }
}

void TextCache::evictIfOver() {
  // Payload bytes, not the file's pages: free pages are reused before the file grows.
  Statement total(db_,
                  "SELECT (SELECT total(length(payload)) FROM payloads) +"
                  " (SELECT total(length(filter) + length(head)) FROM entries)");
  if (!total || total.step() != SQLITE_ROW) return;
  std::int64_t bytes = total.column(0);
  if (static_cast<std::uint64_t>(bytes) <= limitBytes_) return;
  total.finalize();
  // Down to nine tenths, so that the next few stores do not each evict again.
  const std::int64_t target = static_cast<std::int64_t>(limitBytes_ / 10 * 9);
  Statement oldest(db_,
                   "SELECT rowid, length(filter) + length(head) +"
                   " ifnull((SELECT length(payload) FROM payloads WHERE id=entries.rowid), 0)"
                   " FROM entries ORDER BY used_at LIMIT 256");
  std::vector<std::int64_t> victims;
  while (bytes > target) {
    if (!oldest) return;
    sqlite3_reset(oldest.get());
    victims.clear();
    while (bytes > target && oldest.step() == SQLITE_ROW) {
      victims.push_back(oldest.column(0));
      bytes -= oldest.column(1);
    }
    if (victims.empty()) break;
    sqlite3_reset(oldest.get());
    if (!exec("BEGIN IMMEDIATE")) return;
    for (std::int64_t id : victims) dropEntry(id);
    if (!exec("COMMIT")) return;
  }
  exec("PRAGMA incremental_vacuum");
}

std::uint64_t TextCache::sizeBytes() {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string file = folder_ + "/" + kDatabaseName;
  std::uint64_t bytes = 0;
  for (const char* suffix : {"", "-wal"}) {
    struct stat st;
    if (::stat((file + suffix).c_str(), &st) == 0) bytes += static_cast<std::uint64_t>(st.st_size);
  }
  return bytes;
}

void TextCache::turnOffFor(const std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (db_) turnOff(reason);
}

void TextCache::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!db_) {
    // Off (perhaps damaged): clearing is removing.
    removeDatabaseFiles(folder_ + "/" + kDatabaseName);
    return;
  }
  // VACUUM writes the smaller database into the log first: the checkpoint moves it
  // back and truncates the log, so that the space is given back at once.
  if (exec("DELETE FROM entries") && exec("DELETE FROM payloads") && exec("VACUUM"))
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

}  // namespace lorvane::cache
