// A read-only ZIP archive over a random-access source: the end record, the central
// directory, the local headers, and member streams that inflate (raw deflate, zlib) as
// they are read. ZIP64, multi-disk archives and encrypted members are not supported.
//
// Threading: one archive per thread. Member streams read the source positionally, so
// several members may be open and read alternately.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "package/ascii_case.h"
#include "package/byte_stream.h"

namespace lorvane {

// One member, in central-directory order.
struct TXLSZipFile {
  // From the central directory entry.
  std::uint16_t versionMadeBy = 0;       // VersionMadeBy
  std::uint16_t versionNeeded = 0;       // VersionNeededToExtract
  std::uint16_t flags = 0;               // GeneralPurposeBitFlag
  std::uint16_t compressionMethod = 0;   // CompressionMethod: 0 stored, 8 deflate
  std::uint32_t dosDateTime = 0;         // LastModFileTimeDate
  std::uint32_t crc32 = 0;               // Crc32 (not verified)
  std::uint32_t compressedSize = 0;      // bytes of member data
  std::uint32_t uncompressedSize = 0;    // size of the member's content
  std::uint32_t externalAttributes = 0;  // ExternalFileAttributes
  std::uint32_t localHeaderOffset = 0;   // RelativeOffsetOfLocalHeader
  // The name in the local header, decoded (CP936, or UTF-8 when flag bit 11 says so),
  // as UTF-8. Lookups use this name.
  std::string name;
  std::uint64_t dataOffset = 0;  // first byte of member data

  bool encrypted() const { return flags & 0x0001; }
  bool hasDataDescriptor() const { return flags & 0x0008; }
  bool isFolder() const { return externalAttributes & 0x10; }
};

// What the member streams of one archive have inflated together, against its limit.
// Shared by the archive and its streams, which may be read on other threads.
struct InflateBudget {
  std::atomic<std::uint64_t> limit{0};
  std::atomic<std::uint64_t> used{0};
  // Counts bytes handed out; PackageError "ZIP package too large: ..." past the limit.
  void charge(std::size_t bytes);
};

class TXLSZipArchive {
 public:
  // The member streams of an archive may hand out kInflateRatio times the archive's
  // size in all, and kMinInflateLimit at least: real workbooks and documents compress
  // their XML 5 to 20 times (a 100 MB workbook inflates to one or two GB), while a
  // crafted member inflates a thousand times and a member read again and again (by
  // many sheets) has no end at all.
  static constexpr std::uint64_t kInflateRatio = 100;
  static constexpr std::uint64_t kMinInflateLimit = std::uint64_t{512} << 20;

  // Reads the end record, the directory and every local header. Throws PackageError
  // ("File is not a valid ZIP file", "Unknown zip file", "ZIP members %s and %s
  // overlap"). An archive without an end record loads with no members.
  void loadFromSource(std::shared_ptr<const RandomAccessSource> source);
  void Close();

  std::size_t Count() const { return files_.size(); }
  const TXLSZipFile& file(std::size_t index) const { return files_[index]; }

  // The first member, in directory order, whose name equals filename under an ASCII
  // case-insensitive comparison; -1 when there is none.
  int Find(std::string_view filename) const;
  // A stream over the member's content. Throws "Can not find file %s in ZIP".
  std::unique_ptr<InputStream> OpenStream(std::string_view filename) const;
  std::unique_ptr<InputStream> openMember(std::size_t index) const;

  // Where the end record was found; -1 when none was.
  std::int64_t endRecordOffset() const { return endRecordOffset_; }

  // The bytes all member streams may inflate together, set by loadFromSource; a
  // different limit is set before the first stream is opened.
  std::uint64_t inflateLimit() const { return budget_->limit; }
  void setInflateLimit(std::uint64_t bytes) { budget_->limit = bytes; }
  std::uint64_t inflated() const { return budget_->used; }

 private:
  std::int64_t findEndRecord() const;
  void refuseOverlaps() const;

  std::shared_ptr<const RandomAccessSource> source_;
  std::vector<TXLSZipFile> files_;
  std::unordered_map<std::string, std::size_t> byName_;  // ASCII-lowercased name -> first index
  std::int64_t endRecordOffset_ = -1;
  std::shared_ptr<InflateBudget> budget_ = std::make_shared<InflateBudget>();
};

// The read-only stream of one member: stored bytes as they are, deflated bytes
// inflated in input pieces of at most 64 KB. Never yields more than the member's
// declared size (more is an error: a decompression bomb or a damaged header), nor
// more than the archive's budget has left.
class TXLSOwnerStream : public InputStream {
 public:
  TXLSOwnerStream(std::shared_ptr<const RandomAccessSource> source, const TXLSZipFile& file,
                  std::shared_ptr<InflateBudget> budget = nullptr);
  ~TXLSOwnerStream() override;
  TXLSOwnerStream(const TXLSOwnerStream&) = delete;
  TXLSOwnerStream& operator=(const TXLSOwnerStream&) = delete;

  std::size_t read(void* buffer, std::size_t n) override;
  // The member's declared size.
  std::uint64_t size() const { return file_.uncompressedSize; }

 private:
  std::size_t readStored(void* buffer, std::size_t n);
  std::size_t readDeflated(void* buffer, std::size_t n);

  std::shared_ptr<const RandomAccessSource> source_;
  TXLSZipFile file_;
  std::shared_ptr<InflateBudget> budget_;
  std::uint64_t inputConsumed_ = 0;  // member data bytes taken from the source
  std::uint64_t produced_ = 0;       // content bytes handed out
  bool ended_ = false;
  struct Inflater;
  std::unique_ptr<Inflater> inflater_;
};

}  // namespace lorvane
