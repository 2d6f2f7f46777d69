/*
 * Supplies bytes by position from files and memory, and in sequence from memory. A short count
 * marks the end of the data, while system failures are thrown with their error text.
 * readWholeStream drains an input stream under a size cap.
 */
#include "spreadsheet/xlsx/byte_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_system.h"

namespace lorvane {

FileSource::FileSource(const std::string& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Saved at once, because a later call may overwrite errno.
  int err = errno;
  struct stat st;
  if (fd_ >= 0 && ::fstat(fd_, &st) != 0) {
    err = errno;
    ::close(fd_);
    fd_ = -1;
  }
  // Opening a directory read-only can succeed, so it is turned down here as EISDIR.
  if (fd_ >= 0 && S_ISDIR(st.st_mode)) {
    err = EISDIR;
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) {
    throw EFileOpenError("Cannot open file \"" + path + "\". " + systemErrorText(err));
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t FileSource::readAt(std::uint64_t offset, void* buffer, std::size_t n) const {
  std::size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  // pread may deliver less than asked, so the loop runs until n bytes or the end; EINTR just
  // retries.
  while (done < n) {
    ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw EPackageError("Read error in \"" + path_ + "\": " + systemErrorText(errno));
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::size_t MemorySource::readAt(std::uint64_t offset, void* buffer, std::size_t n) const {
  // Keeps the subtraction below from wrapping around.
  if (offset >= bytes_.size()) return 0;
  std::size_t take = std::min<std::uint64_t>(n, bytes_.size() - offset);
  std::memcpy(buffer, bytes_.data() + offset, take);
  return take;
}

std::size_t MemoryInputStream::read(void* buffer, std::size_t n) {
  std::size_t take = std::min(n, bytes_.size() - pos_);
  std::memcpy(buffer, bytes_.data() + pos_, take);
  pos_ += take;
  return take;
}

std::string readWholeStream(InputStream& in, std::size_t limit, const std::string& message) {
  std::string out;
  char piece[65536];
  for (;;) {
    std::size_t got = in.read(piece, sizeof piece);
    if (got == 0) break;
    // out never exceeds limit, so the difference cannot wrap: with limit 100000 and 65536 held, a
    // piece over 34464 bytes throws.
    if (got > limit - out.size()) throw EPackageError(message);
    out.append(piece, got);
  }
  return out;
}

}  // namespace lorvane
