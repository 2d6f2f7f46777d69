#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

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
    struct statx st{};
    if (!statEntry(dirfd(dir), name, AT_SYMLINK_NOFOLLOW, st)) continue;  // vanished
    if (S_ISLNK(st.stx_mode)) {
      struct statx target{};
      if (!statEntry(dirfd(dir), name, 0, target)) {
        // A dangling link: listed like a file of its own, as Windows lists it.
        fillTimes(st, e);
      } else if (S_ISDIR(target.stx_mode)) {
        e.isLinkToDirectory = true;
        fillTimes(target, e);
      } else {
        fillTimes(target, e);
      }
    } else {
      e.isDirectory = S_ISDIR(st.stx_mode);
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

bool readWholeFile(const std::string& path, std::string& buf, std::string* error) {
  bool tooLarge = false;
  return readWholeFileAtMost(path, std::numeric_limits<std::size_t>::max(), buf, tooLarge, error);
}

bool readWholeFileAtMost(const std::string& path, std::size_t maxBytes, std::string& buf,
                         bool& tooLarge, std::string* error) {
  buf.clear();
  tooLarge = false;
  // O_NONBLOCK: opening a pipe must not wait for a writer; it is refused below.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (error) *error = systemErrorText(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    if (error) *error = S_ISDIR(st.st_mode) ? systemErrorText(EISDIR) : "not a regular file";
    return false;
  }
  std::size_t want = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  auto refuseAsTooLarge = [&] {
    close(fd);
    buf.clear();
    buf.shrink_to_fit();
    tooLarge = true;
    if (error) *error = systemErrorText(EFBIG);
    return false;
  };
  if (want > maxBytes) return refuseAsTooLarge();
  try {
    buf.resize(want);
    std::size_t got = 0;
    bool probeEnd = true;  // the buffer holds the stated size: expect the end there
    for (;;) {
      if (got == buf.size()) {
        if (probeEnd) {
          // Probed with a small read: growing the buffer itself would double it.
          probeEnd = false;
          char probe[4096];
          ssize_t r = read(fd, probe, sizeof probe);
          if (r < 0 && errno == EINTR) {
            probeEnd = true;
            continue;
          }
          if (r < 0) {
            int e = errno;
            close(fd);
            buf.clear();
            if (error) *error = systemErrorText(e);
            return false;
          }
          if (r == 0) break;
          // The file grew while it was read, or it states no size (/proc and the like).
          if (got + static_cast<std::size_t>(r) > maxBytes) return refuseAsTooLarge();
          buf.append(probe, static_cast<std::size_t>(r));
          got += static_cast<std::size_t>(r);
          continue;
        }
        if (got > maxBytes) return refuseAsTooLarge();
        std::size_t more = got < 65536 ? 65536 : got * 2;
        if (maxBytes < std::numeric_limits<std::size_t>::max() && more > maxBytes + 1)
          more = maxBytes + 1;
        if (more <= got) more = got + 1;
        buf.resize(more);
      }
      ssize_t r = read(fd, buf.data() + got, buf.size() - got);
      if (r < 0) {
        if (errno == EINTR) continue;
        int e = errno;
        close(fd);
        buf.clear();
        if (error) *error = systemErrorText(e);
        return false;
      }
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    if (got > maxBytes) return refuseAsTooLarge();
    buf.resize(got);
  } catch (const std::bad_alloc&) {
    close(fd);
    buf.clear();
    buf.shrink_to_fit();
    if (error) *error = systemErrorText(ENOMEM);
    return false;
  }
  close(fd);
  return true;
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
  return executableFolder + "/../lib/lorvane";
}

}  // namespace lorvane
