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
  std::int64_t size = 0;
  FileTime creationTime = 0;   // birth time, or the modification time where the file system has none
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

// Reads a whole regular file into buf (replacing its content). Returns false and
// leaves an errno-based message in error when the file cannot be opened or read, or
// is not a regular file.
bool readWholeFile(const std::string& path, std::string& buf, std::string* error = nullptr);
// As readWholeFile, but a file of more than maxBytes bytes is not read (not even when
// it grows while it is read): false, an empty buf, and tooLarge set.
bool readWholeFileAtMost(const std::string& path, std::size_t maxBytes, std::string& buf,
                         bool& tooLarge, std::string* error = nullptr);

// The text of a system error number, as strerror gives it.
std::string systemErrorText(int errnum);

// The folder that holds the running executable (no trailing "/").
std::string executableDirectory();

// The private library folder of an installed program: lib/lorvane beside the bin
// folder that holds the executable (the install rules put PDFium there). Its presence
// tells an installed program from one run where it was built or copied.
std::string installedLibraryDirectory(const std::string& executableFolder);

}  // namespace lorvane
