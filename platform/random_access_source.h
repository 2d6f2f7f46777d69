// Random-access byte sources: a file read in place, or bytes in memory. The one
// source under the compound-file reader and the ZIP archive.
//
// Threading: a source may be read from several threads at once (reads are
// positional and nothing here changes after construction).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/reader_error.h"

namespace lorvane {

// A file that cannot be opened. The message is "Cannot open file "<path>". <system text>".
class FileOpenError : public ReaderError {
 public:
  explicit FileOpenError(const std::string& message)
      : ReaderError(message, FailureKind::kReadError) {}
};

// A read of an open file failed. The message is "Read error in "<path>": <system
// text>"; errorNumber() is the errno, for readers that word the failure their own way.
class FileReadError : public ReaderError {
 public:
  FileReadError(const std::string& message, int errorNumber)
      : ReaderError(message, FailureKind::kReadError), errorNumber_(errorNumber) {}
  int errorNumber() const { return errorNumber_; }

 private:
  int errorNumber_;
};

class RandomAccessSource {
 public:
  virtual ~RandomAccessSource() = default;
  virtual std::uint64_t size() const = 0;
  // Reads up to n bytes at offset; returns the number read (fewer only at the end).
  virtual std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t n) const = 0;
};

// A file opened for reading (other programs may keep it open for writing meanwhile).
// Its size is taken when it is opened.
class FileSource : public RandomAccessSource {
 public:
  // Opened as openRegularFile opens (file_system.h): throws FileOpenError when the file
  // cannot be opened or is no regular file.
  explicit FileSource(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::uint64_t size() const override { return size_; }
  // Throws FileReadError when the system fails a read.
  std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t n) const override;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Bytes held in memory, owned by the source (tests, fuzzing, parts already read).
class MemorySource : public RandomAccessSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t n) const override;

 private:
  std::string bytes_;
};

// Bytes that the caller holds and keeps alive, read in place: nothing is copied.
class ByteViewSource : public RandomAccessSource {
 public:
  explicit ByteViewSource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t n) const override;

 private:
  std::string_view bytes_;
};

}  // namespace lorvane
