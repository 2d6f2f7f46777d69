/*
 * Exercises the on-disk text cache, the queue that feeds it and the byte format of its documents.
 * The cache tests start from an empty temporary folder, build keys and documents that can be
 * rebuilt identically, store them, and compare what comes back. To provoke failures they alter the
 * SQLite file through a second connection, damage the file itself, or run the cache in forked
 * processes. The rule checked throughout is that a lookup gives the stored document or nothing,
 * and that a cache which cannot work turns itself off with a reason.
 */
#include "cache/text_cache.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "cache/store_queue.h"

namespace lorvane::cache {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kHourNs = 3'600'000'000'000;

// Wall-clock time since the epoch, so that it can be compared with the times of files; a steady
// clock would have another origin.
std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Declare it before any TextCache that uses it: locals are destroyed in reverse order, so the
// database is closed before the folder goes. The cache folder below it is not made here; that is
// left to the cache.
class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/lorvane-cache-test-XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~TempFolder() {
    std::error_code ec;
    // Owner access is put back first, since a folder without it could not be listed or emptied.
    // Both calls take an error code so that the destructor does not throw.
    fs::permissions(path_, fs::perms::owner_all, ec);
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string cacheFolder() const { return path_ + "/cache"; }
  std::string database() const { return cacheFolder() + "/text-cache.sqlite"; }

 private:
  std::string path_;
};

// A file last written a day ago: well outside the window in which it might still be
// written. The same time for every key, so that a key made twice is the same key.
EntryKey keyFor(const std::string& path, std::uint64_t inode = 7) {
  // Computed once per process and cut to a whole hour, between 24 and 25 hours back. The cut lets
  // processes that compute it separately within one hour, such as forked writers and the parent
  // that checks them, arrive at the same key.
  static const std::int64_t written = (nowNs() / kHourNs - 24) * kHourNs;
  EntryKey key;
  key.path = path;
  key.file = {1, inode, 1234, written, written};
  key.reader = 3;
  key.readerVersion = 1;
  return key;
}

// Unit i is stored at place i with i + 1 repeated characters after the seed, so no two units are
// alike: seed "a" gives "a 字", "a 字字", "a 字字字". The same arguments give an equal document, so
// tests rebuild the expected one instead of keeping it.
Document documentOf(const std::u16string& seed, std::size_t units = 3) {
  Document doc;
  for (std::size_t i = 0; i < units; ++i)
    doc.add(static_cast<std::uint32_t>(i), seed + u" " + std::u16string(i + 1, u'字'));
  return doc;
}

// Runs body in a child process with a deadline; its exit status is the result.
int inChild(const std::function<int()>& body, int seconds = 60) {
  // In the child, SIGALRM ends a body that hangs, and _exit leaves without unwinding the parent's
  // copied stack, so the child does not delete the parent's TempFolder.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(seconds);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A death by signal is reported as a shell does it: a timeout on Linux gives 128 + 14 = 142,
  // which cannot be mistaken for the small codes a body returns.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

TEST(TextCache, AnswersWhatWasKeptAndNothingElse) {
  TempFolder tmp;
  TextCache cache(tmp.cacheFolder());
  ASSERT_TRUE(cache.enabled()) << cache.reason();
  const EntryKey key = keyFor("/docs/合同.docx");
  EXPECT_FALSE(cache.find(key));

  Document doc = documentOf(u"合同编号 INVOICE-77231");
  doc.comparison = 3;
  // A place above 32 bits, here 3 at bit 40 with a low part of 2^20 - 1, must come back
  // unshortened.
  doc.add((std::uint64_t{3} << 40) | 1048575, u"Sheet3 far down");
  doc.labels = {u"Sheet1", u"销售"};
  doc.failures.push_back({2, "Cannot open file.\r\n/docs/合同.docx", 4});
  cache.store(key, doc);
  EXPECT_EQ(cache.find(key), doc);

  // A later search in another process reads the same entry.
  TextCache again(tmp.cacheFolder());
  EXPECT_EQ(again.find(key), doc);

  // A path that is not UTF-8 is kept as its bytes.
  const EntryKey gbk = keyFor("/docs/\xba\xcf\xcd\xac.doc");
  cache.store(gbk, documentOf(u"GBK"));
  EXPECT_EQ(cache.find(gbk), documentOf(u"GBK"));
  EXPECT_EQ(cache.find(key), doc);
}

TEST(TextCache, AnotherFileOrReaderIsNotAnswered) {
  TempFolder tmp;
  TextCache cache(tmp.cacheFolder());
  const EntryKey key = keyFor("/docs/a.pdf");
  cache.store(key, documentOf(u"a"));
  struct Case {
    const char* what;
    std::function<void(EntryKey&)> change;
  };
  // Each case changes one field of a copy of the stored key, so a miss can only be due to that
  // field.
  const std::vector<Case> cases = {
      {"size", [](EntryKey& k) { k.file.size += 1; }},
      {"modification time", [](EntryKey& k) { k.file.modifiedNs += 1; }},
      {"change time", [](EntryKey& k) { k.file.changedNs += 1; }},
      {"inode (replaced by another file)", [](EntryKey& k) { k.file.inode += 1; }},
      {"device", [](EntryKey& k) { k.file.device += 1; }},
      {"reader version", [](EntryKey& k) { k.readerVersion += 1; }},
      {"reader", [](EntryKey& k) { k.reader += 1; }},
      {"reading options", [](EntryKey& k) { k.options = 1; }},
      {"path (renamed)", [](EntryKey& k) { k.path = "/docs/b.pdf"; }},
  };
  for (const Case& c : cases) {
    EntryKey other = key;
    c.change(other);
    EXPECT_FALSE(cache.find(other)) << c.what;
  }
  // The unchanged key still answers, which also shows that the misses above did not drop the
  // entry.
  EXPECT_TRUE(cache.find(key));
}

TEST(TextCache, FileWrittenAroundTheMomentOfCachingIsReadAgain) {
  TempFolder tmp;
  TextCache cache(tmp.cacheFolder());
  // The offsets cover now and 1.5 seconds to either side; a time slightly in the future counts as
  // fresh too.
  for (const std::int64_t offset : std::vector<std::int64_t>{0, -1'500'000'000, 1'500'000'000}) {
    EntryKey key = keyFor("/docs/fresh.xlsx");
    key.file.modifiedNs = nowNs() + offset;
    cache.store(key, documentOf(u"x"));
    EXPECT_FALSE(cache.find(key)) << "modified " << offset << " ns from now";
    // The modification time is moved an hour back so that only the change time is recent. Either
    // one alone must be enough to prevent an answer.
    key.file.modifiedNs = nowNs() - kHourNs;
    key.file.changedNs = nowNs() + offset;
    cache.store(key, documentOf(u"x"));
    EXPECT_FALSE(cache.find(key)) << "changed " << offset << " ns from now";
  }
}

TEST(TextCache, DamagedEntriesAndFilesNeverGiveAWrongAnswer) {
  TempFolder tmp;
  std::vector<EntryKey> keys;
  {
    TextCache cache(tmp.cacheFolder());
    for (int i = 0; i < 200; ++i) {
      keys.push_back(keyFor("/docs/" + std::to_string(i) + ".doc", 100 + i));
      cache.store(keys.back(), documentOf(u"file " + std::u16string(i % 50 + 1, u'x'), 20));
    }
  }
  // One entry's payload changed behind the cache's back: dropped, not answered.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(tmp.database().c_str(), &db), SQLITE_OK);
    // The blob keeps its length and only its content becomes zeros, so a check of the length alone
    // would not notice. The path is cast to BLOB because SQLite never treats a text value as equal
    // to a blob, and the update would match no row.
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE payloads SET payload = zeroblob(length(payload)) WHERE id ="
                           " (SELECT rowid FROM entries WHERE path = CAST('/docs/5.doc' AS BLOB))",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Another's text gone altogether (a torn write).
    ASSERT_EQ(sqlite3_exec(db,
                           "DELETE FROM payloads WHERE id ="
                           " (SELECT rowid FROM entries WHERE path = CAST('/docs/7.doc' AS BLOB))",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    TextCache cache(tmp.cacheFolder());
    EXPECT_FALSE(cache.find(keys[5]));
    EXPECT_FALSE(cache.find(keys[7]));
    EXPECT_TRUE(cache.enabled());
    // The neighbour of the two damaged entries is untouched: 6 % 50 + 1 gives 7 letters in its
    // seed.
    EXPECT_EQ(cache.find(keys[6]), documentOf(u"file " + std::u16string(7, u'x'), 20));
  }
  // The file cut short, then filled with garbage: every answer is the right one or none.
  const auto answersAreRightOrNone = [&](const char* what) {
    // Run after each kind of damage. A miss is accepted for any key, but a document that does come
    // back must equal the one stored under that key.
    TextCache cache(tmp.cacheFolder());
    for (int i = 0; i < 200; ++i) {
      const auto doc = cache.find(keys[i]);
      if (doc) {
        EXPECT_EQ(*doc, documentOf(u"file " + std::u16string(i % 50 + 1, u'x'), 20)) << what;
      }
    }
    // It goes on working (afresh where it had to).
    if (cache.enabled()) {
      cache.store(keys[0], documentOf(u"new"));
      EXPECT_EQ(cache.find(keys[0]), documentOf(u"new")) << what;
    }
    // A damaged file found by one run is not left to turn the next run off too.
    TextCache next(tmp.cacheFolder());
    EXPECT_TRUE(next.enabled()) << what << ": " << next.reason();
  };
  // The write-ahead log is removed along with half of the file; otherwise SQLite could replay
  // pages from it and hide the damage.
  fs::resize_file(tmp.database(), fs::file_size(tmp.database()) / 2);
  fs::remove(tmp.database() + "-wal");
  answersAreRightOrNone("truncated");
  {
    std::mt19937 random(42);
    // The stream's block ends before the cache opens the file, so the garbage is flushed and
    // closed by then. The fixed seed makes each run use the same bytes.
    std::ofstream garbage(tmp.database(), std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 100000; ++i) garbage.put(static_cast<char>(random()));
  }
  fs::remove(tmp.database() + "-wal");
  fs::remove(tmp.database() + "-shm");
  answersAreRightOrNone("garbage");
  TextCache afresh(tmp.cacheFolder());
  EXPECT_TRUE(afresh.enabled()) << "a garbage file is replaced: " << afresh.reason();
}

TEST(TextCache, KeptUnderItsLimitLeastRecentlyUsedFirstOut) {
  TempFolder tmp;
  constexpr std::uint64_t kLimit = 256 << 10;
  TextCache cache(tmp.cacheFolder(), kLimit);
  std::mt19937 random(7);
  // Random characters from 0x4E00 to 0x9C1F, below the surrogates, so the text is valid UTF-16.
  // They carry about 14.3 bits each, so 4000 of them cannot shrink much below 7 KB, and 200 such
  // documents far exceed the 256 KB limit even if compressed.
  const auto noise = [&random] {
    std::u16string s(4000, u'\0');
    for (char16_t& c : s) c = static_cast<char16_t>(0x4e00 + random() % 20000);
    return s;
  };
  // The first entry is used again before the others: it stays while older ones go.
  const EntryKey first = keyFor("/docs/first.pdf", 1);
  Document firstDoc;
  firstDoc.add(1, noise());
  cache.store(first, firstDoc);
  std::vector<EntryKey> keys;
  for (int i = 0; i < 200; ++i) {
    keys.push_back(keyFor("/docs/" + std::to_string(i) + ".pdf", 10 + i));
    Document doc;
    doc.add(1, noise());
    cache.store(keys.back(), doc);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(tmp.database().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  // total() yields a floating-point sum, and 0.0 rather than NULL when there are no rows, hence
  // the read as a double.
  sqlite3_prepare_v2(db,
                     "SELECT (SELECT total(length(payload)) FROM payloads), count(*) FROM entries",
                     -1, &stmt, nullptr);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  const double payload = sqlite3_column_double(stmt, 0);
  const int count = sqlite3_column_int(stmt, 1);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  EXPECT_LE(payload, kLimit + 16000.0) << "at most one entry over the limit";
  // The lower bound catches a cache that empties itself on reaching the limit, the upper one a
  // cache that evicts nothing.
  EXPECT_GT(count, 10);
  EXPECT_LT(count, 200);
  EXPECT_FALSE(cache.find(keys.front())) << "the oldest entries went first";
  EXPECT_TRUE(cache.find(keys.back())) << "the newest stay";
}

TEST(TextCache, TwoProcessesWritingAtOnce) {
  TempFolder tmp;
  { TextCache create(tmp.cacheFolder()); }
  // Bases 0 and 1000 with 300 files each give the writers separate paths and inodes, so neither
  // can replace the other's entries and all 600 must be found afterwards.
  const auto writer = [&](int base) {
    return [&tmp, base] {
      TextCache cache(tmp.cacheFolder());
      for (int i = 0; i < 300; ++i) {
        const std::string path = "/docs/" + std::to_string(base + i);
        cache.store(keyFor(path, base + i), documentOf(std::u16string(path.begin(), path.end())));
      }
      return cache.enabled() ? 0 : 1;
    };
  };
  // Both children are forked before either is waited for, so that their writes overlap; inChild
  // would run them one after the other.
  pid_t pids[2];
  for (int w = 0; w < 2; ++w) {
    pids[w] = ::fork();
    if (pids[w] == 0) {
      ::alarm(60);
      ::_exit(writer(w * 1000)());
    }
  }
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "a writer failed or timed out (status " << status << ")";
  }
  TextCache cache(tmp.cacheFolder());
  for (int base : {0, 1000}) {
    for (int i = 0; i < 300; ++i) {
      const std::string path = "/docs/" + std::to_string(base + i);
      EXPECT_EQ(cache.find(keyFor(path, base + i)),
                documentOf(std::u16string(path.begin(), path.end())))
          << path;
    }
  }
}

TEST(TextCache, AFullDiskTurnsTheCacheOffWithAReason) {
  TempFolder tmp;
  { TextCache create(tmp.cacheFolder()); }
  // A file-size limit stands in for a full disk: writes past it fail with EFBIG.
  const int rc = inChild([&tmp] {
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit is 512 KB for each file the process writes. SIGXFSZ is ignored first because by
    // default it would kill the process before the write could return an error. A child is used
    // because the lowered hard limit could not normally be raised again.
    struct rlimit limit = {512 << 10, 512 << 10};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    TextCache cache(tmp.cacheFolder());
    std::mt19937 random(3);
    // 400 texts of 8000 random characters hold over 5 MB, so the limit is reached long before the
    // loop runs out. The loop ends as soon as the cache turns off.
    for (int i = 0; i < 400 && cache.enabled(); ++i) {
      Document doc;
      std::u16string s(8000, u'\0');
      for (char16_t& c : s) c = static_cast<char16_t>(0x4e00 + random() % 20000);
      doc.add(0, s);
      cache.store(keyFor("/docs/" + std::to_string(i), i), doc);
    }
    if (cache.enabled()) return 2;
    if (cache.reason().empty()) return 3;
    if (cache.find(keyFor("/docs/0", 0))) return 4;  // off means no answers at all
    return 0;
  });
  EXPECT_EQ(rc, 0) << "2: never turned off, 3: no reason, 4: answered while off";
  // What was written before the disk filled is still sound.
  TextCache cache(tmp.cacheFolder());
  EXPECT_TRUE(cache.enabled()) << cache.reason();
  // The first entry may be present or not; if it is, it has to be whole, with its single unit.
  if (const auto doc = cache.find(keyFor("/docs/0", 0))) {
    EXPECT_EQ(doc->units.size(), 1u);
  }
}

TEST(TextCache, FolderThatCannotBeMadeTurnsItOff) {
  TempFolder tmp;
  // A regular file stands where a parent folder is needed, so creating the cache folder fails even
  // for root, which missing permissions would not ensure.
  std::ofstream(tmp.path() + "/file") << "x";
  TextCache cache(tmp.path() + "/file/cache");
  EXPECT_FALSE(cache.enabled());
  EXPECT_NE(cache.reason().find("cannot create"), std::string::npos) << cache.reason();
  cache.store(keyFor("/a"), documentOf(u"a"));
  EXPECT_FALSE(cache.find(keyFor("/a")));
}

TEST(TextCache, OnlyTheUserCanReadIt) {
  TempFolder tmp;
  TextCache cache(tmp.cacheFolder());
  cache.store(keyFor("/a"), documentOf(u"secret"));
  struct stat st;
  ASSERT_EQ(::stat(tmp.cacheFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The cache must still be open here: SQLite normally deletes the -wal file when the last
  // connection closes.
  for (const char* suffix : {"", "-wal"}) {
    ASSERT_EQ(::stat((tmp.database() + suffix).c_str(), &st), 0) << suffix;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << suffix;
  }
  EXPECT_GT(cache.sizeBytes(), 0u);
  cache.clear();
  EXPECT_FALSE(cache.find(keyFor("/a")));
}

// Documents handed to the queue, small ones that wait (more than fit at once) and ones
// larger than the whole queue, are all kept with their filters once it has drained, and
// those still waiting when it ends are kept too.
TEST(StoreQueue, EverythingAddedIsKept) {
  TempFolder tmp;
  TextCache cache(tmp.cacheFolder());
  const auto filterOf = [](const Document& d) { return "filter " + std::to_string(d.unitCount()); };
  std::vector<std::pair<EntryKey, Document>> added;
  {
    // The block's end destroys the queue, and that has to write what is still waiting. The first
    // 60 documents are checked after drain(), the other 60 only after the destructor.
    StoreQueue queue(cache, filterOf, 64 << 10);
    for (int i = 0; i < 120; ++i) {
      const std::string path = "/docs/" + std::to_string(i);
      // Every tenth over the queue's 64 KB.
      const std::size_t units = i % 10 == 9 ? 5000 : 1 + i % 7;
      added.emplace_back(keyFor(path, i),
                         documentOf(std::u16string(path.begin(), path.end()), units));
      queue.add(added.back().first, added.back().second);
      if (i == 59) {
        queue.drain();
        for (const auto& [key, doc] : added) ASSERT_EQ(cache.find(key), doc) << key.path;
      }
    }
  }
  for (const auto& [key, doc] : added) {
    EXPECT_EQ(cache.find(key), doc) << key.path;
    std::string seen;
    cache.find(key, [&seen](std::string_view filter) {
      // The view is copied into a string, so the comparison below does not depend on how long the
      // view stays valid.
      seen = filter;
      return false;
    });
    EXPECT_EQ(seen, filterOf(doc)) << key.path;
  }
  // A cache that is off takes nothing, and the queue neither waits nor fails.
  std::ofstream(tmp.path() + "/file") << "x";
  TextCache off(tmp.path() + "/file/cache");
  StoreQueue queue(off, filterOf, 1024);
  // Each document has over 5000 characters against a queue of 1024 bytes, so an add that waited
  // for room while the cache is off would hang here.
  for (int i = 0; i < 10; ++i) queue.add(keyFor("/a", i), documentOf(u"a", 100));
  queue.drain();
  EXPECT_FALSE(off.find(keyFor("/a", 9)));
}

TEST(TextCacheFormat, EveryDocumentComesBackAsItWasKept) {
  // Places going up, down and to the flag bits, empty units, texts a byte a character
  // and not, a character just past a byte, a surrogate pair.
  Document doc;
  doc.comparison = 2;
  doc.add(std::uint64_t{1} << 63 | 7, u"annotation");
  doc.add(0, u"");
  // The three parts do not overlap: 16383 fills bits 0 to 13, 1048575 fills bits 14 to 33, and 3
  // starts at bit 34.
  doc.add(std::uint64_t{3} << 34 | std::uint64_t{1048575} << 14 | 16383, u"12345.67");
  doc.add(1, u"合同编号 INVOICE-77231");
  doc.add(1, u"Müller-Lüdenscheid Ā");
  doc.add(std::uint64_t{1} << 62, u"𝑃 ÿ");
  doc.labels = {u"Sheet1", u""};
  doc.failures.push_back({3, "Cannot open file.\r\n/a", 2});
  for (const Document& d : {doc, Document{}}) {
    const std::optional<Document> back = decodeDocument(encodeDocument(d));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, d);
  }
  // Units are numbered in the order they were added, not by place. Unit 4 follows an empty unit
  // and texts of both widths, so a wrong offset for any of them would show here.
  EXPECT_EQ(decodeDocument(encodeDocument(doc))->unitText(4), u"Müller-Lüdenscheid Ā");
}

TEST(TextCacheFormat, MalformedBytesAreRefused) {
  const std::string good = encodeDocument(documentOf(u"abc"));
  // The unaltered bytes must decode, so that each refusal below is due to its one change.
  ASSERT_TRUE(decodeDocument(good));
  std::string hugeCount = good;
  // The fixed offsets here and below follow the encoder's layout for this very document; a change
  // to the header or to the first unit's encoding means changing them as well.
  hugeCount[5] = hugeCount[6] = hugeCount[7] = '\xff';
  std::string hugeLabels = good;
  hugeLabels[9] = hugeLabels[10] = '\xff';
  std::string longUnit = good;
  longUnit[18] = '\x7e';  // the first unit's length (after its place's one byte)
  std::string endlessNumber = good;
  // Eleven bytes that each say another follows, at 7 bits apiece, make 77 bits, more than a 64-bit
  // number can take.
  endlessNumber.replace(17, 1, std::string(11, '\xff'));  // a varint past 64 bits
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"wrong magic", "XXXX" + good.substr(4)},
      {"cut", good.substr(0, good.size() - 1)},
      {"trailing bytes", good + "x"},
      {"unit count beyond the bytes", hugeCount},
      {"label count beyond the bytes", hugeLabels},
      {"unit length beyond the bytes", longUnit},
      {"number without end", endlessNumber},
  };
  for (const auto& [what, bytes] : cases) EXPECT_FALSE(decodeDocument(bytes)) << what;
}

}  // namespace
}  // namespace lorvane::cache
