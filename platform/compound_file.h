// A read-only reader of compound files (the OLE2 "structured storage" container of
// .xls, .doc and .wps files), versions 3 (512-byte sectors) and 4 (4096-byte sectors).
//
// Opening reads the header, the DIFAT, the FAT, the mini FAT and the directory; streams
// are read on demand. Every sector chain and every directory link taken from the file is
// bounds- and loop-checked: a damaged file throws CompoundFileError with a message a
// person can read, never crashes and never loops.
//
// Threading: one CompoundFile per thread; nothing here is locked. A CompoundFile opened
// from a path keeps the file open (read-only, shared with other readers and writers)
// until it is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/random_access_source.h"

namespace lorvane {

class CompoundFileError : public ReaderError {
 public:
  // Without a kind of its own, the file is taken to be damaged.
  explicit CompoundFileError(const std::string& message,
                             std::optional<FailureKind> kind = FailureKind::kDamaged)
      : ReaderError(message, kind) {}
};

// One stream or storage of the directory.
struct CompoundFileEntry {
  enum class Kind : std::uint8_t { kStorage = 1, kStream = 2, kRoot = 5 };

  std::u16string name;  // as stored, at most 31 UTF-16 units
  Kind kind = Kind::kStream;
  std::uint64_t size = 0;  // stream size in bytes; 0 for storages
  std::uint32_t id = 0;    // index in the directory (0 is the root storage)
};

class CompoundFile {
 public:
  // Default limit on the bytes a single readStream call assembles.
  static constexpr std::uint64_t kDefaultStreamCap = 1ull << 30;

  // True when the bytes begin with the 8-byte compound-file signature.
  static bool hasSignature(std::span<const std::uint8_t> firstBytes);

  // Opens a file read-only. Throws CompoundFileError when the file cannot be opened
  // or is not a sound compound file.
  static CompoundFile openFile(const std::string& path);
  // Reads a compound file held in memory (the bytes are kept by the object).
  static CompoundFile openBytes(std::string bytes);
  static CompoundFile openBytes(const std::vector<std::uint8_t>& bytes);

  CompoundFile(CompoundFile&&) noexcept;
  CompoundFile& operator=(CompoundFile&&) noexcept;
  ~CompoundFile();

  int majorVersion() const;
  std::size_t sectorSize() const;

  // The streams and storages directly inside the root storage, in tree order
  // (the order of the directory's sibling tree, which is sorted by name).
  std::vector<CompoundFileEntry> rootEntries() const;
  // The streams and storages directly inside a storage entry (or the root).
  std::vector<CompoundFileEntry> children(const CompoundFileEntry& storage) const;

  // A stream or storage of the root storage by name, compared as compound files
  // compare names: without regard to case (simple Unicode upper-casing).
  std::optional<CompoundFileEntry> find(std::u16string_view name) const;
  std::optional<CompoundFileEntry> find(std::string_view utf8Name) const;
  // Same, inside the given storage.
  std::optional<CompoundFileEntry> findIn(const CompoundFileEntry& storage,
                                          std::u16string_view name) const;

  // The whole content of a stream entry. Throws CompoundFileError when the stream is
  // larger than maxSize, when its chain is damaged, or when the entry is no stream.
  std::vector<std::uint8_t> readStream(const CompoundFileEntry& stream,
                                       std::uint64_t maxSize = kDefaultStreamCap) const;
  // Same, into memory the caller provides: once the stream's chain is known to be
  // sound, allocate(size) is called once and must return size writable bytes, which
  // are then filled. Lets a caller choose how a large stream is held.
  void readStreamInto(const CompoundFileEntry& stream,
                      const std::function<std::uint8_t*(std::size_t)>& allocate,
                      std::uint64_t maxSize = kDefaultStreamCap) const;
  // The named stream of the root storage; throws when there is none.
  std::vector<std::uint8_t> readStream(std::string_view utf8Name,
                                       std::uint64_t maxSize = kDefaultStreamCap) const;

 private:
  struct State;
  explicit CompoundFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace lorvane
