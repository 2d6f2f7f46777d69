/*
 * Serves positional reads from an open file or from bytes in memory, where a short count means the
 * data ended. The file source repeats pread until the request is filled; both memory sources share
 * one bounded copy.
 */
#include "platform/random_access_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_system.h"

namespace lorvane {

namespace {

std::size_t copyOut(std::string_view bytes, std::uint64_t offset, void* buffer, std::size_t n) {
  // Tested first because the unsigned subtraction below would wrap for an offset past the end.
  // With 10 bytes, offset 8 and n 5, take is 2.
  if (offset >= bytes.size()) return 0;
  std::size_t take = std::min<std::uint64_t>(n, bytes.size() - offset);
  std::memcpy(buffer, bytes.data() + offset, take);
  return take;
}

}  // namespace

FileSource::FileSource(const std::string& path) : path_(path) {
  OpenedFile opened = openRegularFile(path);
  if (opened.fd < 0) throw FileOpenError("Cannot open file \"" + path + "\". " + opened.reason);
  fd_ = opened.fd;
  size_ = opened.size;
}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t FileSource::readAt(std::uint64_t offset, void* buffer, std::size_t n) const {
  std::size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < n) {
    ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      // Saved before the message is built, which may overwrite errno.
      const int err = errno;
      throw FileReadError("Read error in \"" + path_ + "\": " + systemErrorText(err), err);
    }
    // End of file, which comes before size_ if the file shrank after opening.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::size_t MemorySource::readAt(std::uint64_t offset, void* buffer, std::size_t n) const {
  return copyOut(bytes_, offset, buffer, n);
}

std::size_t ByteViewSource::readAt(std::uint64_t offset, void* buffer, std::size_t n) const {
  return copyOut(bytes_, offset, buffer, n);
}

}  // namespace lorvane
