#include "package/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "package/package_messages.h"
#include "platform/byte_cursor.h"
#include "platform/text_codec.h"

namespace lorvane {

namespace msg = package_messages;

namespace {

constexpr std::uint32_t kEndRecordSignature = 0x06054B50;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kCentralEntrySize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kInflateInputPiece = 65536;

// Reads up to n bytes at offset; a failed read of the file is an error of the package.
std::size_t readSource(const RandomAccessSource& source, std::uint64_t offset, void* buffer,
                       std::size_t n) {
  try {
    return source.readAt(offset, buffer, n);
  } catch (const FileReadError& e) {
    throw PackageError(e.what(), FailureKind::kReadError);
  }
}

// Reads exactly n bytes at offset or throws TruncatedDataError.
std::string readExactly(const RandomAccessSource& source, std::uint64_t offset, std::size_t n) {
  std::string bytes(n, '\0');
  if (offset > source.size() || readSource(source, offset, bytes.data(), n) != n) {
    throw TruncatedDataError("read past the end of the archive");
  }
  return bytes;
}

std::string decodeMemberName(const std::string& raw, std::uint16_t flags) {
  bool ascii = std::all_of(raw.begin(), raw.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return raw;
  // Bit 11: the writer says the name is UTF-8. Without it, the name is in the code page
  // of the system that wrote it, which for our users' files is GBK.
  if (flags & 0x0800) return utf16ToUtf8(utf8ToUtf16(raw));
  return utf16ToUtf8(
      decodeAnsi(std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size())));
}

}  // namespace

// The end record is searched backwards from the last place it can start, over at most
// 256 bytes of comment for small files, 1280 for files of 1 KB and more, and 66560 for
// files of 64 KB and more; the last signature in the file wins.
std::int64_t TXLSZipArchive::findEndRecord() const {
  const std::uint64_t size = source_->size();
  if (size < kEndRecordSize) return -1;
  const std::int64_t highest = static_cast<std::int64_t>(size - kEndRecordSize);
  std::int64_t lowest = static_cast<std::int64_t>(size) - 278;
  if (size >= 1024) lowest = static_cast<std::int64_t>(size) - 1302;
  if (size >= 65536) lowest = static_cast<std::int64_t>(size) - 66582;
  lowest = std::max<std::int64_t>(lowest, 0);
  std::string tail = readExactly(*source_, static_cast<std::uint64_t>(lowest),
                                 static_cast<std::size_t>(size - lowest));
  ByteCursor cur(tail.data(), tail.size());
  for (std::int64_t off = highest; off >= lowest;) {
    std::size_t at = static_cast<std::size_t>(off - lowest);
    if (cur.u8At(at) != 0x50) {
      off -= 1;
    } else if (cur.u32At(at) != kEndRecordSignature) {
      off -= 4;  // no signature can start in the three bytes before a lone 50
    } else {
      return off;
    }
  }
  return -1;
}

void InflateBudget::charge(std::size_t bytes) {
  const std::uint64_t cap = limit.load(std::memory_order_relaxed);
  if (used.fetch_add(bytes, std::memory_order_relaxed) + bytes > cap) {
    throw PackageError(formatMessage(msg::kInflatesTooMuch, static_cast<long long>(cap >> 20)),
                       FailureKind::kTooLarge);
  }
}

void TXLSZipArchive::loadFromSource(std::shared_ptr<const RandomAccessSource> source) {
  Close();
  source_ = std::move(source);
  budget_ = std::make_shared<InflateBudget>();
  budget_->limit = std::max(kMinInflateLimit,
                            kInflateRatio * std::min<std::uint64_t>(source_->size(), 1ull << 40));
  endRecordOffset_ = findEndRecord();
  if (endRecordOffset_ < 0) return;

  std::uint16_t entryCount;
  std::uint32_t directoryOffset;
  {
    std::string end = readExactly(*source_, endRecordOffset_, kEndRecordSize);
    ByteCursor cur(end.data(), end.size());
    cur.skip(8);
    entryCount = cur.u16();  // TotalNumberOfEntriesOnThisDisk
    cur.skip(6);
    directoryOffset = cur.u32();  // OffsetOfStartOfCentralDirectory
  }

  try {
    std::uint64_t pos = directoryOffset;
    files_.reserve(entryCount);
    for (std::uint32_t i = 0; i < entryCount; ++i) {
      std::string fixed = readExactly(*source_, pos, kCentralEntrySize);
      ByteCursor cur(fixed.data(), fixed.size());
      TXLSZipFile f;
      cur.skip(4);  // CentralFileHeaderSignature, not checked
      f.versionMadeBy = cur.u16();
      f.versionNeeded = cur.u16();
      f.flags = cur.u16();
      f.compressionMethod = cur.u16();
      f.dosDateTime = cur.u32();
      f.crc32 = cur.u32();
      f.compressedSize = cur.u32();
      f.uncompressedSize = cur.u32();
      std::uint16_t nameLength = cur.u16();
      std::uint16_t extraLength = cur.u16();
      std::uint16_t commentLength = cur.u16();
      cur.skip(2 + 2);  // DiskNumberStart, InternalFileAttributes
      f.externalAttributes = cur.u32();
      f.localHeaderOffset = cur.u32();
      // The name itself must be there; the extra field and comment are only skipped.
      readExactly(*source_, pos + kCentralEntrySize, nameLength);
      pos += kCentralEntrySize + nameLength + extraLength + commentLength;
      files_.push_back(std::move(f));
    }
  } catch (const TruncatedDataError&) {
    files_.clear();
    throw PackageError(msg::kNotValidZip);
  }

  for (std::size_t i = 0; i < files_.size(); ++i) {
    TXLSZipFile& f = files_[i];
    std::string fixed;
    try {
      fixed = readExactly(*source_, f.localHeaderOffset, kLocalHeaderSize);
    } catch (const TruncatedDataError&) {
      throw PackageError(msg::kUnknownZip);
    }
    ByteCursor cur(fixed.data(), fixed.size());
    if (cur.u32() != kLocalHeaderSignature) throw PackageError(msg::kUnknownZip);
    cur.skip(2);  // VersionNeededToExtract
    std::uint16_t localFlags = cur.u16();
    cur.skip(2 + 4);  // CompressionMethod, LastModFileTimeDate
    std::uint32_t localCrc = cur.u32();
    std::uint32_t localCompressed = cur.u32();
    std::uint32_t localUncompressed = cur.u32();
    std::uint16_t nameLength = cur.u16();
    std::uint16_t extraLength = cur.u16();
    std::string rawName;
    try {
      rawName = readExactly(*source_, f.localHeaderOffset + kLocalHeaderSize, nameLength);
    } catch (const TruncatedDataError&) {
      throw PackageError(msg::kUnknownZip);
    }
    // Sizes come from the local header unless a data descriptor holds them (bit 3), in
    // which case the directory entry has the real ones.
    // A local header whose sizes are the ZIP64 mark (all bits set) defers to its
    // directory entry as well: some OFD writers put the mark there for every member,
    // with the real sizes in the directory.
    constexpr std::uint32_t kZip64Mark = 0xFFFFFFFF;
    if (!(localFlags & 0x0008) && localCompressed != kZip64Mark &&
        localUncompressed != kZip64Mark) {
      f.crc32 = localCrc;
      f.compressedSize = localCompressed;
      f.uncompressedSize = localUncompressed;
    }
    f.name = decodeMemberName(rawName, f.flags);
    f.dataOffset = std::uint64_t{f.localHeaderOffset} + kLocalHeaderSize + nameLength + extraLength;
    byName_.emplace(asciiLower(f.name), i);
  }
  refuseOverlaps();
}

// Each member owns its local header and its data. Members that share bytes (several
// directory entries for one member, or a member whose data quotes the headers of
// others and runs on into their data) make one stretch of the file inflate once for
// each of them: thousands of sheets over one large stream. Such an archive is refused.
void TXLSZipArchive::refuseOverlaps() const {
  std::vector<std::size_t> order(files_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return files_[a].localHeaderOffset < files_[b].localHeaderOffset;
  });
  std::uint64_t reached = 0;  // the end of the members before, as far as any of them goes
  std::size_t reachedBy = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const TXLSZipFile& f = files_[order[k]];
    if (k > 0 && f.localHeaderOffset < reached) {
      // The second name first: a name may hold "%s" itself.
      std::string text = msg::kMembersOverlap;
      text.replace(text.rfind("%s"), 2, f.name);
      text.replace(text.find("%s"), 2, files_[reachedBy].name);
      throw PackageError(text);
    }
    const std::uint64_t end = f.dataOffset + f.compressedSize;
    if (k == 0 || end > reached) {
      reached = end;
      reachedBy = order[k];
    }
  }
}

void TXLSZipArchive::Close() {
  files_.clear();
  byName_.clear();
  source_.reset();
  endRecordOffset_ = -1;
}

int TXLSZipArchive::Find(std::string_view filename) const {
  auto it = byName_.find(asciiLower(filename));
  return it == byName_.end() ? -1 : static_cast<int>(it->second);
}

std::unique_ptr<InputStream> TXLSZipArchive::OpenStream(std::string_view filename) const {
  int index = Find(filename);
  if (index < 0) throw PackageError(formatMessage(msg::kFileNotInZip, filename));
  return openMember(static_cast<std::size_t>(index));
}

std::unique_ptr<InputStream> TXLSZipArchive::openMember(std::size_t index) const {
  return std::make_unique<TXLSOwnerStream>(source_, files_.at(index), budget_);
}

struct TXLSOwnerStream::Inflater {
  z_stream z{};
  bool initialised = false;
  std::unique_ptr<unsigned char[]> input{new unsigned char[kInflateInputPiece]};
  ~Inflater() {
    if (initialised) inflateEnd(&z);
  }
};

TXLSOwnerStream::TXLSOwnerStream(std::shared_ptr<const RandomAccessSource> source,
                                 const TXLSZipFile& file, std::shared_ptr<InflateBudget> budget)
    : source_(std::move(source)), file_(file), budget_(std::move(budget)) {}

TXLSOwnerStream::~TXLSOwnerStream() = default;

std::size_t TXLSOwnerStream::read(void* buffer, std::size_t n) {
  if (n == 0 || ended_) return 0;
  switch (file_.compressionMethod) {
    case 0:
      return readStored(buffer, n);
    case 8:
      return readDeflated(buffer, n);
    default:
      throw PackageError(msg::kZipNotOpen);
  }
}

std::size_t TXLSOwnerStream::readStored(void* buffer, std::size_t n) {
  std::uint64_t left = file_.compressedSize - inputConsumed_;
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, left));
  if (want == 0) {
    ended_ = true;
    return 0;
  }
  std::size_t got = readSource(*source_, file_.dataOffset + inputConsumed_, buffer, want);
  if (got < want) throw PackageError(formatMessage(msg::kMemberCutShort, file_.name));
  inputConsumed_ += got;
  produced_ += got;
  if (budget_) budget_->charge(got);
  return got;
}

std::size_t TXLSOwnerStream::readDeflated(void* buffer, std::size_t n) {
  if (!inflater_) {
    inflater_ = std::make_unique<Inflater>();
    if (inflateInit2(&inflater_->z, -MAX_WBITS) != Z_OK) throw PackageError(msg::kZlibError);
    inflater_->initialised = true;
  }
  z_stream& z = inflater_->z;
  // A member never yields more than it declares; the last byte of room is a probe that
  // tells an honest stream (which ends there) from one that goes on.
  std::uint64_t room = std::uint64_t{file_.uncompressedSize} - produced_ + 1;
  z.next_out = static_cast<Bytef*>(buffer);
  z.avail_out = static_cast<uInt>(std::min<std::uint64_t>({n, room, 0x40000000}));
  const uInt offered = z.avail_out;
  while (z.avail_out == offered) {
    if (z.avail_in == 0) {
      std::uint64_t left = file_.compressedSize - inputConsumed_;
      std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(kInflateInputPiece, left));
      if (want == 0) throw PackageError(msg::kZlibError);  // data ends inside the stream
      std::size_t got =
          readSource(*source_, file_.dataOffset + inputConsumed_, inflater_->input.get(), want);
      if (got < want) throw PackageError(formatMessage(msg::kMemberCutShort, file_.name));
      inputConsumed_ += got;
      z.next_in = inflater_->input.get();
      z.avail_in = static_cast<uInt>(got);
    }
    int rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      ended_ = true;
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) throw PackageError(msg::kZlibError);
  }
  std::size_t got = offered - z.avail_out;
  produced_ += got;
  if (produced_ > file_.uncompressedSize) {
    throw PackageError(formatMessage(msg::kInflatesBeyondSize, file_.name));
  }
  if (budget_) budget_->charge(got);
  return got;
}

}  // namespace lorvane
