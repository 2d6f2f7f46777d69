#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

namespace lorvane {
namespace {

FileTime toFileTime(const struct statx_timestamp& ts) {
  return fileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

bool statEntry(int dirFd, const char* name, int flags, struct statx& st) {
  return statx(dirFd, name, flags, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &st) == 0;
}

void fillTimes(const struct statx& st, DirEntry& e) {
  e.size = static_cast<std::int64_t>(st.stx_size);
  e.lastWriteTime = toFileTime(st.stx_mtime);
  e.creationTime = (st.stx_mask & STATX_BTIME) ? toFileTime(st.stx_btime) : e.lastWriteTime;
}

}  // namespace

bool listDirectory(const std::string& path, std::vector<DirEntry>& entries, int* errorNumber) {
  entries.clear();
  auto fail = [&](int e) {
    entries.clear();
    if (errorNumber) *errorNumber = e;
    return false;
  };
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  DIR* dir = fdopendir(fd);
  if (!dir) {
    int e = errno;
    close(fd);
    return fail(e);
  }
  int readError = 0;
  for (;;) {
    errno = 0;  // readdir answers null both at the end and on an error
    dirent* d = readdir(dir);
    if (!d) {
      readError = errno;
      break;
    }
    const char* name = d->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    DirEntry e;
    e.name = name;
    struct statx st {};
    if (!statEntry(dirfd(dir), name, AT_SYMLINK_NOFOLLOW, st)) continue;  // vanished
    if (S_ISLNK(st.stx_mode)) {
      struct statx target {};
      if (!statEntry(dirfd(dir), name, 0, target)) {
        // A dangling link: listed like a file of its own, as Windows lists it.
        fillTimes(st, e);
      } else if (S_ISDIR(target.stx_mode)) {
        e.isLinkToDirectory = true;
        fillTimes(target, e);
      } else {
        e.isRegular = S_ISREG(target.stx_mode);
        fillTimes(target, e);
      }
    } else {
      e.isDirectory = S_ISDIR(st.stx_mode);
      e.isRegular = S_ISREG(st.stx_mode);
      fillTimes(st, e);
    }
    entries.push_back(std::move(e));
  }
  closedir(dir);
  if (readError != 0) return fail(readError);
  return true;
}

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool directoryExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

InputFile::~InputFile() {
  if (fd_ >= 0) close(fd_);
}

OpenedFile openRegularFile(const std::string& path) {
  OpenedFile opened;
  auto fail = [&opened](int errorNumber, std::string reason) {
    opened.errorNumber = errorNumber;
    opened.reason = std::move(reason);
    return opened;
  };
  // O_NONBLOCK: opening a FIFO must not wait for a writer (nor a device for its
  // line); such a file is refused below.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(errno, systemErrorText(errno));
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return fail(err, systemErrorText(err));
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    if (S_ISDIR(st.st_mode)) return fail(EISDIR, systemErrorText(EISDIR));
    return fail(0, kNotRegularFile);
  }
  // Reads of a regular file never block anyway; the flag goes so that nothing that
  // is handed the descriptor sees it.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  opened.fd = fd;
  opened.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return opened;
}

bool InputFile::open(const std::string& path, std::string& error) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  size_ = 0;
  OpenedFile opened = openRegularFile(path);
  if (opened.fd < 0) {
    error = std::move(opened.reason);
    return false;
  }
  fd_ = opened.fd;
  size_ = opened.size;
  return true;
}

std::int64_t InputFile::readAt(std::uint64_t offset, void* buffer, std::size_t n,
                               std::string& error) const {
  auto* out = static_cast<char*>(buffer);
  std::size_t got = 0;
  while (got < n) {
    // One read of at most 1 GB: the kernel caps a single read near 2 GB anyway.
    std::size_t want = std::min<std::size_t>(n - got, std::size_t{1} << 30);
    ssize_t r = pread(fd_, out + got, want, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      error = systemErrorText(errno);
      return -1;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<std::int64_t>(got);
}

InputFile::ReadResult InputFile::readAll(std::string& buf, std::size_t maxBytes,
                                         std::string& error) const {
  auto tooLarge = [&] {
    std::string().swap(buf);
    error = systemErrorText(EFBIG);
    return ReadResult::kTooLarge;
  };
  if (size_ > maxBytes) return tooLarge();
  // Sized from the file: a read that doubled its buffer to see the end would hold
  // twice the file for a moment. A string grows to at least twice its old capacity,
  // so a smaller old buffer is dropped rather than grown.
  if (buf.capacity() < size_) std::string().swap(buf);
  // Not emptied first: resizing a reused buffer then writes no zeros over what the
  // read overwrites anyway.
  buf.resize(static_cast<std::size_t>(size_));
  std::int64_t r = readAt(0, buf.data(), buf.size(), error);
  if (r < 0) return ReadResult::kFailed;
  if (static_cast<std::size_t>(r) < buf.size()) {  // shrunk since it was opened
    buf.resize(static_cast<std::size_t>(r));
    return ReadResult::kRead;
  }
  // One probe byte, read aside: a file that grew since it was opened (or one whose
  // size the system does not know, as under /proc) is read on to its end, one byte
  // past maxBytes at most, to learn whether it goes beyond.
  std::size_t have = buf.size();
  char probe;
  r = readAt(have, &probe, 1, error);
  if (r < 0) return ReadResult::kFailed;
  if (r == 0) return ReadResult::kRead;
  if (have >= maxBytes) return tooLarge();
  buf.push_back(probe);
  ++have;
  for (;;) {
    std::size_t room = std::min(std::max<std::size_t>(have / 2, 65536), maxBytes - have + 1);
    buf.resize(have + room);
    r = readAt(have, buf.data() + have, room, error);
    if (r < 0) return ReadResult::kFailed;
    have += static_cast<std::size_t>(r);
    buf.resize(have);
    if (have > maxBytes) return tooLarge();
    if (static_cast<std::size_t>(r) < room) return ReadResult::kRead;
  }
}

bool readWholeFile(const std::string& path, std::string& buf, std::string* error,
                   std::size_t maxBytes) {
  buf.clear();
  InputFile file;
  std::string reason;
  bool ok = false;
  try {
    ok = file.open(path, reason) &&
         file.readAll(buf, maxBytes, reason) == InputFile::ReadResult::kRead;
  } catch (const std::bad_alloc&) {
    reason = systemErrorText(ENOMEM);
  }
  if (!ok) {
    std::string().swap(buf);
    if (error) *error = reason;
  }
  return ok;
}

std::string systemErrorText(int errnum) {
  char buf[256];
  // GNU strerror_r returns the message pointer.
  const char* msg = strerror_r(errnum, buf, sizeof buf);
  return msg ? msg : "unknown error";
}

std::string executableDirectory() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, static_cast<std::size_t>(n));
  auto slash = p.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
}

std::string installedLibraryDirectory(const std::string& executableFolder) {
  return executableFolder + "/../libexec/lorvane";
}

}  // namespace lorvane
