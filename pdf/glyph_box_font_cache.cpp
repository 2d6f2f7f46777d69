/*
 * Keeps finished box fonts as files, each named by a hash of the original font and of the loaded
 * PDFium library. Storing writes header and bytes to a temporary file, renames it into place and
 * then thins out the folder; loading rebuilds the same name and returns the bytes only after
 * header, length and hashes agree. Both need PDFium loaded first, since its file is part of the
 * name, and both report failure by their result. The library identity and the folder are shared by
 * the whole process, each behind its own mutex.
 */
#include "pdf/glyph_box_font_cache.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>

#include "pdf/pdfium_library.h"

namespace lorvane {
namespace {

// ---- hashing -------------------------------------------------------------------------
// Two independent 64-bit lanes over the bytes as little-endian words: fast (a 26 MB
// collection takes a few milliseconds) and ample to tell font files apart. They
// guard against accidents (another font, a cut or damaged file), not against someone
// who can write to the user's own cache folder anyway.

constexpr std::uint64_t rotl(std::uint64_t v, int n) {
  // n must be 1 to 63: with 0 the right shift would be by 64, which is undefined.
  return (v << n) | (v >> (64 - n));
}

// Each step can be undone, so different inputs never give the same result; the shifts bring high
// bits down into the low ones, which multiplication alone cannot do.
constexpr std::uint64_t finish(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

struct TwoHashes {
  std::uint64_t a, b;
};

TwoHashes hashOf(std::span<const std::uint8_t> bytes) {
  const std::uint64_t n = bytes.size();
  // The length seeds both lanes because the tail is padded with zeros: the bytes 01 02 and 01 02
  // 00 give the same tail word, 0x0201, and differ only by their length.
  std::uint64_t a = 0x9E3779B97F4A7C15ull ^ n, b = 0xC2B2AE3D27D4EB4Full + n;
  auto step = [&](std::uint64_t w) {
    a = rotl(a ^ w, 29) * 0xBF58476D1CE4E5B9ull;
    b = (b + w) * 0x94D049BB133111EBull;
    b ^= b >> 31;
  };
  std::size_t i = 0;
  // Adding to i, rather than subtracting 8 from the size, keeps inputs shorter than 8 bytes from
  // wrapping round. memcpy reads the word whatever the span's alignment.
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    step(w);
  }
  // The 0 to 7 bytes left over, lowest first. For 20 bytes the loop above takes 16 and this takes
  // 4; with none left, a zero word is still mixed in.
  std::uint64_t tail = 0;
  for (std::size_t k = 0; i + k < bytes.size(); ++k)
    tail |= static_cast<std::uint64_t>(bytes[i + k]) << (8 * k);
  step(tail);
  return {finish(a ^ rotl(b, 17)), finish(b + a)};
}

// ---- the library the box fonts were checked with ---------------------------------------

struct LibraryIdentity {
  std::uint64_t size = 0, modified = 0, inode = 0;
  bool known = false;
};

// The loaded library's file; unknown while none is loaded.
LibraryIdentity libraryIdentity() {
  static std::mutex mutex;
  static LibraryIdentity identity;
  std::lock_guard lock(mutex);
  // Only a success is remembered, so a call made before PDFium is loaded does not settle the
  // answer for later ones.
  if (identity.known) return identity;
  // Looking up a symbol does not load the library; dladdr then turns its address into the path of
  // the file it came from.
  void* symbol = pdfiumSymbol("FPDF_InitLibrary");
  Dl_info info{};
  struct stat st {};
  if (!symbol || ::dladdr(symbol, &info) == 0 || !info.dli_fname ||
      ::stat(info.dli_fname, &st) != 0)
    return identity;
  identity.size = static_cast<std::uint64_t>(st.st_size);
  identity.modified = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000ull +
                      static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
  identity.inode = static_cast<std::uint64_t>(st.st_ino);
  identity.known = true;
  return identity;
}

// ---- the entry file ------------------------------------------------------------------
// A header of eleven little-endian 64-bit fields after an 8-byte tag, then the box
// font's bytes.

constexpr char kTag[8] = {'L', 'V', 'B', 'O', 'X', 'F', 'N', 'T'};
// The format is not part of the file name: an entry of another format is found, refused by
// loadGlyphBoxFont and replaced by the next store.
constexpr std::uint64_t kFormat = 1;  // raised whenever the box fonts are made otherwise
// 8 + 10 * 8 = 88 bytes; the box font starts right after them.
constexpr std::size_t kHeaderBytes = sizeof kTag + 10 * 8;

struct Header {
  std::uint64_t format = kFormat;
  GlyphBoxFontKey original;
  LibraryIdentity library;
  std::uint64_t boxSize = 0;
  TwoHashes box{};
};

// This order is the file layout. decodeHeader picks the fields by position, so the two must change
// together, along with the count of 10.
std::vector<std::uint64_t> fieldsOf(const Header& h) {
  return {h.format,           h.original.size, h.original.hashA, h.original.hashB, h.library.size,
          h.library.modified, h.library.inode, h.boxSize,        h.box.a,          h.box.b};
}

std::string encodeHeader(const Header& h) {
  std::string out(kTag, sizeof kTag);
  for (std::uint64_t v : fieldsOf(h))
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

// Checks only length and tag, which keeps the reads below within bounds (the last is byte 87).
// Whether the values fit is for the caller to compare.
std::optional<Header> decodeHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kTag, sizeof kTag) != 0)
    return std::nullopt;
  std::uint64_t v[10];
  for (int f = 0; f < 10; ++f) {
    v[f] = 0;
    for (int i = 0; i < 8; ++i)
      v[f] |= static_cast<std::uint64_t>(bytes[sizeof kTag + 8 * f + i]) << (8 * i);
  }
  Header h;
  h.format = v[0];
  h.original = {v[1], v[2], v[3]};
  h.library.size = v[4];
  h.library.modified = v[5];
  h.library.inode = v[6];
  h.library.known = true;
  h.boxSize = v[7];
  h.box = {v[8], v[9]};
  return h;
}

// ---- the folder ----------------------------------------------------------------------

std::mutex gFolderMutex;
// Kept apart from gFolder because an empty folder is a valid setting, meaning that nothing is
// kept.
bool gFolderSet = false;
std::string gFolder;

// A relative or empty XDG_CACHE_HOME is passed over for HOME; without an absolute HOME either, the
// result is empty.
std::string folderFromEnvironment() {
  std::string base;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return {};
    base = std::string(home) + "/.cache";
  }
  return base + "/lorvane/fonts";
}

// The folder, made (each missing part private to the user) and checked: a folder of
// this user's that nobody else may write to. Empty when it is not usable.
std::string usableFolder() {
  std::string folder = glyphBoxFontCacheFolder();
  if (folder.empty() || folder.front() != '/') return {};
  struct stat st {};
  // Makes each prefix in turn: /a/b/c gives /a, /a/b and /a/b/c. The search starts at 1 to skip
  // the root slash, and at npos substr yields the whole path.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string part = folder.substr(0, slash);
    // mkdir may fail with something other than EEXIST on a folder that exists, for example on a
    // read-only file system, so stat has the last word.
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST &&
        !(::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
      return {};
    if (slash == std::string::npos) break;
  }
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return {};
  return folder;
}

// Sixteen digits, padded with zeros, and the closing NUL fill the 17 characters.
std::string hex(std::uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// The different rotations keep equal fields from cancelling out in the XOR. Entries for two
// library files have different names and can lie side by side.
std::string entryName(const GlyphBoxFontKey& key, const LibraryIdentity& library) {
  std::uint64_t lib = finish(library.size ^ rotl(library.modified, 21) ^ rotl(library.inode, 42));
  return hex(key.hashA) + hex(key.hashB) + "-" + hex(lib) + ".box";
}

bool writeAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure, or the loop could spin without progress.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool readAll(int fd, void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // 0 is the end of the file: it became shorter after its size was taken.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Leaves the newest kMaxKeptGlyphBoxFonts entries, the one just written (keep) among
// them, and removes files of writes that never finished once they are an hour old.
void prune(const std::string& folder, const std::string& keep) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::pair<std::int64_t, std::string>> entries;  // modified (ns), path
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  // Bounds the work in a crowded folder; names that are skipped count too.
  for (int count = 0; count < 4096; ++count) {
    dirent* e = ::readdir(dir);
    if (!e) break;
    std::string_view name = e->d_name;
    const bool entry = name.ends_with(".box");
    const bool unfinished = name.find(".box.part-") != std::string_view::npos;
    if (!entry && !unfinished) continue;
    std::string path = folder + "/" + std::string(name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (unfinished) {
      // A younger one may still be being written by another process.
      if (now - static_cast<std::int64_t>(st.st_mtime) > 3600) ::unlink(path.c_str());
      continue;
    }
    // Left out of the sort so that it cannot be removed, even if its time is not the newest; the
    // limits below leave one place for it.
    if (path == keep) continue;
    entries.emplace_back(static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                             static_cast<std::int64_t>(st.st_mtim.tv_nsec),
                         std::move(path));
  }
  ::closedir(dir);
  if (entries.size() < kMaxKeptGlyphBoxFonts) return;
  std::sort(entries.begin(), entries.end());
  // Oldest first, with seven others kept beside the new entry: of 9 others, i = 0 and 1 are
  // removed, which leaves 7 + 1 = 8.
  for (std::size_t i = 0; i + kMaxKeptGlyphBoxFonts - 1 < entries.size(); ++i)
    ::unlink(entries[i].second.c_str());
}

}  // namespace

GlyphBoxFontKey glyphBoxFontKey(std::span<const std::uint8_t> original) {
  TwoHashes h = hashOf(original);
  return {original.size(), h.a, h.b};
}

std::optional<std::vector<std::uint8_t>> loadGlyphBoxFont(const GlyphBoxFontKey& key,
                                                          std::uint64_t maxBytes) {
  const LibraryIdentity library = libraryIdentity();
  if (!library.known) return std::nullopt;
  const std::string folder = usableFolder();
  if (folder.empty()) return std::nullopt;
  const std::string path = folder + "/" + entryName(key, library);
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::vector<std::uint8_t> bytes;
  // The size is judged before memory is taken for it. The test against kHeaderBytes must come
  // before the subtraction, which would otherwise wrap to a huge number.
  bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
              static_cast<std::uint64_t>(st.st_size) >= kHeaderBytes &&
              static_cast<std::uint64_t>(st.st_size) - kHeaderBytes <= maxBytes;
  if (read) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    read = readAll(fd, bytes.data(), bytes.size());
  }
  ::close(fd);
  if (!read) return std::nullopt;
  std::optional<Header> header = decodeHeader(bytes);
  // The name alone does not settle it: it lacks the format and the original's size, and holds the
  // library only as one combined hash.
  if (!header || header->format != kFormat || !(header->original == key) ||
      header->library.size != library.size || header->library.modified != library.modified ||
      header->library.inode != library.inode || header->boxSize != bytes.size() - kHeaderBytes)
    return std::nullopt;
  std::span<const std::uint8_t> box(bytes.data() + kHeaderBytes, bytes.size() - kHeaderBytes);
  TwoHashes h = hashOf(box);
  if (h.a != header->box.a || h.b != header->box.b) return std::nullopt;
  return std::vector<std::uint8_t>(box.begin(), box.end());
}

bool storeGlyphBoxFont(const GlyphBoxFontKey& key, std::span<const std::uint8_t> boxed) {
  const LibraryIdentity library = libraryIdentity();
  if (!library.known) return false;
  const std::string folder = usableFolder();
  if (folder.empty()) return false;
  Header header;
  header.original = key;
  header.library = library;
  header.boxSize = boxed.size();
  header.box = hashOf(boxed);
  const std::string head = encodeHeader(header);
  const std::string path = folder + "/" + entryName(key, library);
  // The process number keeps two processes from writing to one file. Being in the same folder, it
  // can be renamed over the entry in one step.
  const std::string part = path + ".part-" + std::to_string(::getpid());
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool written = writeAll(fd, head.data(), head.size()) && writeAll(fd, boxed.data(), boxed.size());
  // close comes first in the expression so that it runs even after a failed write; its own error
  // also means the data may not have been kept.
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(part.c_str(), path.c_str()) != 0) {
    ::unlink(part.c_str());
    return false;
  }
  // Runs after the rename, when the new entry is already in place under its final name.
  prune(folder, path);
  return true;
}

std::string glyphBoxFontCacheFolder() {
  std::lock_guard lock(gFolderMutex);
  if (!gFolderSet) {
    gFolder = folderFromEnvironment();
    gFolderSet = true;
  }
  return gFolder;
}

// Marks the folder as set even when it is empty, so the environment is not consulted afterwards.
void setGlyphBoxFontCacheFolder(const std::string& folder) {
  std::lock_guard lock(gFolderMutex);
  gFolder = folder;
  gFolderSet = true;
}

}  // namespace lorvane
