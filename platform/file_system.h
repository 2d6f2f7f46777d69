// Directory listing, file tests and whole-file reads over POSIX calls.
// Paths are native UTF-8 strings joined with "/". Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/date_time.h"

namespace lorvane {

inline constexpr char kPathSeparator = '/';

struct DirEntry {
  std::string name;
  bool isDirectory = false;  // a real directory, never a link to one
  bool isLinkToDirectory = false;
  bool isRegular = false;  // a regular file (for a link: its target), not a pipe or device
  std::int64_t size = 0;
  FileTime creationTime = 0;  // birth time, or the modification time where the file system has none
  FileTime lastWriteTime = 0;
};

// Every entry of a directory except "." and "..", in the order the file system
// returns them, dot-files included. Entries are not followed into directories
// when they are symbolic links; a link to a file reports the file's size and times.
// Returns false (and no entries) when the directory cannot be listed, also when
// reading it fails part-way; errorNumber, when given, then holds the errno value.
bool listDirectory(const std::string& path, std::vector<DirEntry>& entries,
                   int* errorNumber = nullptr);

// True when path names an existing non-directory (links followed).
bool fileExists(const std::string& path);
// True when path names a regular file (links followed): not a pipe, socket or
// device, which could block a reader or never end.
bool isRegularFile(const std::string& path);
// True when path names an existing directory (links followed).
bool directoryExists(const std::string& path);

// The one way the readers open a file. Read-only and close-on-exec; never blocking: a
// FIFO, socket or device under a document's name (put there after the file was
// listed, say) is refused at once instead of stalling the reader until its time limit
// (the open uses O_NONBLOCK, cleared again for a regular file); and regular files
// only. The reasons, one vocabulary for every reader that words its own entry around
// them: the system's text for what the open or its test failed with, the text of
// EISDIR for a folder and kNotRegularFile for anything else that is no regular file.
inline constexpr const char* kNotRegularFile = "not a regular file";
struct OpenedFile {
  int fd = -1;  // owned by the caller; -1 when the open failed
  std::uint64_t size = 0;
  int errorNumber = 0;  // when it failed: the errno (0 for kNotRegularFile)
  std::string reason;   // when it failed
};
OpenedFile openRegularFile(const std::string& path);

// A regular file opened for reading, while other programs may go on reading and
// writing it. Reads are positional, so a reader may pass over the file more than once.
// One object per thread.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens path. False, with the system's reason in error, when it cannot be opened or
  // is not a regular file (a pipe or a device could block a reader or never end).
  bool open(const std::string& path, std::string& error);
  // The size when opened.
  std::uint64_t size() const { return size_; }
  // Reads from offset until n bytes are in buffer or the file ends; returns how many
  // were read, or -1 with the system's reason in error.
  std::int64_t readAt(std::uint64_t offset, void* buffer, std::size_t n, std::string& error) const;
  enum class ReadResult { kRead, kFailed, kTooLarge };
  // The whole file into buf, replacing its content: exactly size() bytes, then one
  // probe byte; a file that has grown since it was opened is read on to its end.
  // kFailed with the system's reason in error on a read error; kTooLarge (error: the
  // system's text for EFBIG) when the file holds more than maxBytes. Throws
  // std::bad_alloc.
  ReadResult readAll(std::string& buf, std::size_t maxBytes, std::string& error) const;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Reads a whole regular file into buf (replacing its content), as InputFile::readAll
// does. Returns false and leaves an errno-based message in error when the file cannot
// be opened or read, is not a regular file, holds more than maxBytes or does not fit
// in memory.
bool readWholeFile(const std::string& path, std::string& buf, std::string* error = nullptr,
                   std::size_t maxBytes = SIZE_MAX);

// The text of a system error number, as strerror gives it.
std::string systemErrorText(int errnum);

// The folder that holds the running executable (no trailing "/").
std::string executableDirectory();

// The private folder of an installed program: libexec/lorvane beside the bin folder
// that holds the executable (the install rules put the reader helper and PDFium
// there, off the PATH and off the system's library search). Its presence tells an
// installed program from one run where it was built or copied.
std::string installedLibraryDirectory(const std::string& executableFolder);

}  // namespace lorvane
