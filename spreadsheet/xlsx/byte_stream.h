// The byte sources the package layer reads from: a random-access source (a file or a
// block of memory) under the ZIP archive, and forward-only input streams (one per
// archive member) under the XML tokenizer. Also the errors of this layer.
//
// Threading: a source may be read from several threads at once (reads are positional);
// a stream belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lorvane {

// Errors of the ZIP archive and the OPC container. Carries only a message.
class EPackageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Errors of the XML tokenizer (malformed or hostile XML). Carries only a message.
class EXMLError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that cannot be opened. The message is "Cannot open file "<path>". <system text>".
class EFileOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RandomAccessSource {
 public:
  virtual ~RandomAccessSource() = default;
  virtual std::uint64_t size() const = 0;
  // Reads up to n bytes at offset; returns the number read (fewer only at the end).
  virtual std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t n) const = 0;
};

// A file opened for reading (other programs may keep it open for writing meanwhile).
class FileSource : public RandomAccessSource {
 public:
  // Throws EFileOpenError when the file cannot be opened.
  explicit FileSource(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::uint64_t size() const override { return size_; }
  std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t n) const override;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Bytes held in memory (tests, fuzzing, parts already read).
class MemorySource : public RandomAccessSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t n) const override;

 private:
  std::string bytes_;
};

class InputStream {
 public:
  virtual ~InputStream() = default;
  // Reads up to n bytes; returns 0 only at the end of the stream. Throws on damaged data.
  virtual std::size_t read(void* buffer, std::size_t n) = 0;
};

// A stream over bytes in memory; the bytes must outlive the stream.
class MemoryInputStream : public InputStream {
 public:
  explicit MemoryInputStream(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(void* buffer, std::size_t n) override;

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// Reads a whole stream into a string, refusing more than limit bytes (then EPackageError
// with message).
std::string readWholeStream(InputStream& in, std::size_t limit, const std::string& message);

}  // namespace lorvane
