#include "platform/compound_file.h"

#include <cstring>
#include <utility>

#include "platform/byte_cursor.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"

namespace lorvane {
namespace {

// Every text this reader reports, side by side.
namespace msg {
constexpr const char* kDamaged = "Damaged compound file: ";
std::string cannotRead(const std::string& why) {
  return "Cannot read compound file: " + why;
}
// This text and the next one are thrown without the "Damaged" prefix: such input is some other
// kind of file, not a broken compound file.
constexpr const char* kTooSmall = "Not a compound file: shorter than its header";
constexpr const char* kBadSignature = "Not a compound file: bad header signature";
constexpr const char* kBadByteOrder = "header byte order mark is not FFFE";
constexpr const char* kBadVersion = "unsupported major version ";
constexpr const char* kBadSectorShift = "unsupported sector size shift ";
constexpr const char* kBadMiniShift = "unsupported mini sector size shift ";
constexpr const char* kTooManyFat = "the header lists more FAT sectors than the file holds";
constexpr const char* kDifatShort = "the DIFAT ends before it lists every FAT sector";
constexpr const char* kDifatLoop = "the DIFAT chain loops";
constexpr const char* kNoRoot = "the first directory entry is not the root storage";
constexpr const char* kNotStream = "the directory entry is not a stream";
constexpr const char* kTreeLoop = "the directory tree loops at entry ";
constexpr const char* kTreeRange = "a directory link points past the directory: ";
constexpr const char* kTreeUnused = "the directory tree links to an unused entry: ";
// what names the chain being followed, so a message reads like "mini FAT: the sector chain loops
// at sector 7".
std::string chainProblem(const char* what, const std::string& detail) {
  return std::string(what) + ": " + detail;
}
std::string tooLarge(std::uint64_t size, std::uint64_t cap) {
  return "Compound file stream of " + std::to_string(size) + " bytes exceeds the limit of " +
         std::to_string(cap) + " bytes";
}
std::string noStream(std::string_view name) {
  return "Compound file has no stream \"" + std::string(name) + "\"";
}
}  // namespace msg

[[noreturn]] void damaged(const std::string& detail) {
  throw CompoundFileError(msg::kDamaged + detail, FailureKind::kDamaged);
}

// The highest id an ordinary sector can have. Larger values are markers, such as the two below,
// and must not be used as an index.
constexpr std::uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
// Same value as kFreeSect, but it marks an absent link between directory entries, not a sector.
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
// The part of the header that is read. It is 512 bytes in both versions, although the header takes
// up a whole 4096-byte sector in version 4.
constexpr std::size_t kHeaderFields = 512;
// FAT sector ids held in the header itself: 109 ids of 4 bytes from offset 76 end exactly at byte
// 512.
constexpr std::size_t kHeaderDifatCount = 109;
constexpr std::size_t kDirEntrySize = 128;
// A stream of 4095 bytes lies in the mini stream, one of 4096 bytes in regular sectors.
constexpr std::uint64_t kMiniStreamCutoff = 4096;
constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Reads exactly n bytes at offset; the caller keeps offset + n within the size the
// source had when it was opened. A file that fails a read or has become shorter since
// is an error of this reader.
void readExactly(const RandomAccessSource& source, std::uint64_t offset, std::uint8_t* dst,
                 std::size_t n) {
  std::size_t got;
  try {
    got = source.readAt(offset, dst, n);
  } catch (const FileReadError& e) {
    throw CompoundFileError(msg::cannotRead(systemErrorText(e.errorNumber())),
                            FailureKind::kReadError);
  }
  if (got < n)
    throw CompoundFileError(msg::cannotRead("the file became shorter"), FailureKind::kReadError);
}

// One directory entry as stored. left and right link siblings within a storage, child leads to the
// top of a storage's own sibling tree, and start is the first sector of the content. In the root
// record, start and size describe the mini stream.
struct DirRecord {
  std::u16string name;
  std::uint8_t type = 0;
  std::uint32_t left = kNoStream;
  std::uint32_t right = kNoStream;
  std::uint32_t child = kNoStream;
  std::uint32_t start = kEndOfChain;
  std::uint64_t size = 0;
};

// Compares unit by unit, so names of different length never match. Equal units skip the
// upper-casing.
bool sameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && upperCaseUnit(a[i]) != upperCaseUnit(b[i])) return false;
  }
  return true;
}

}  // namespace

struct CompoundFile::State {
  std::unique_ptr<RandomAccessSource> source;
  int version = 3;
  unsigned sectorShift = 9;
  std::size_t sectorSize = 512;
  unsigned miniShift = 6;
  std::uint64_t sectorCount = 0;  // sectors that start inside the file (the last may be short)
  // fat[s] is the id of the sector that follows sector s in its chain, or a marker. miniFat does
  // the same for the 64-byte mini sectors.
  std::vector<std::uint32_t> fat;
  std::vector<std::uint32_t> miniFat;
  // Indexed by entry id. load refuses a file whose record 0 is missing or not the root, so dir[0]
  // can be used afterwards without a check.
  std::vector<DirRecord> dir;
  // The regular sectors of the mini stream, found on first use.
  mutable bool miniStreamKnown = false;
  mutable std::vector<std::uint32_t> miniStreamSectors;
  mutable std::uint64_t miniStreamSize = 0;

  // Copies n bytes of sector s from offset within (zeros past the end of a short last sector).
  void readSector(std::uint32_t s, std::size_t within, std::uint8_t* dst, std::size_t n) const {
    // The header fills the first sector-sized slot, so sector 0 starts at 512 in version 3 and at
    // 4096 in version 4. The id is widened before the shift because 32 bits would overflow: sector
    // 8388607 of 512 bytes starts at 4294967296.
    std::uint64_t off = (static_cast<std::uint64_t>(s) + 1) << sectorShift;
    off += within;
    std::uint64_t fileSize = source->size();
    std::size_t avail =
        off >= fileSize ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(n, fileSize - off));
    if (avail > 0) readExactly(*source, off, dst, avail);
    if (avail < n) std::memset(dst + avail, 0, n - avail);
  }

  std::vector<std::uint8_t> sector(std::uint32_t s) const {
    std::vector<std::uint8_t> buf(sectorSize);
    readSector(s, 0, buf.data(), sectorSize);
    return buf;
  }

  // Follows a chain through table from start. Ids must stay below limit; a repeated
  // id is a loop. With wanted set, stops after that many sectors and requires them.
  std::vector<std::uint32_t> chain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                                   std::uint64_t limit, const char* what,
                                   std::optional<std::uint64_t> wanted) const {
    // With wanted set, the link after the last wanted sector is not looked at, so a chain longer
    // than its stream is accepted and a shorter one is damaged. Without it, the chain must reach
    // the end marker. Example: start 5 with table[5] = 6 and table[6] = kEndOfChain gives {5, 6}.
    std::vector<std::uint32_t> out;
    if (wanted && *wanted == 0) return out;
    // The table may cover fewer sectors than the file has. Taking the smaller bound keeps both
    // seen[cur] and table[cur] in range.
    limit = std::min<std::uint64_t>(limit, table.size());
    std::vector<bool> seen(static_cast<std::size_t>(limit), false);
    std::uint32_t cur = start;
    for (;;) {
      if (cur == kEndOfChain) {
        if (wanted) {
          damaged(msg::chainProblem(what, "the sector chain ends after " +
                                              std::to_string(out.size()) + " of " +
                                              std::to_string(*wanted) + " sectors"));
        }
        return out;
      }
      // Tested after the end marker, which is itself above kMaxRegSect.
      if (cur > kMaxRegSect) {
        damaged(msg::chainProblem(what, "the sector chain meets a reserved sector id"));
      }
      if (cur >= limit) {
        damaged(msg::chainProblem(
            what, "the sector chain points outside the file (sector " + std::to_string(cur) + ")"));
      }
      if (seen[cur]) {
        damaged(msg::chainProblem(what, "the sector chain loops at sector " + std::to_string(cur)));
      }
      seen[cur] = true;
      out.push_back(cur);
      if (wanted && out.size() == *wanted) return out;
      cur = table[cur];
    }
  }

  // Must run before miniStreamSectors or miniStreamSize is used. miniStreamKnown is set last, so
  // if the chain is damaged and this throws, the next call tries again instead of using
  // half-filled fields.
  void ensureMiniStream() const {
    if (miniStreamKnown) return;
    const DirRecord& root = dir[0];
    std::uint64_t wanted = (root.size + sectorSize - 1) >> sectorShift;
    if (wanted > sectorCount) damaged(msg::chainProblem("mini stream", "larger than the file"));
    miniStreamSectors = chain(root.start, fat, sectorCount, "mini stream", wanted);
    miniStreamSize = root.size;
    miniStreamKnown = true;
  }

  void load();
  void readDifat(ByteCursor& header, std::uint32_t fatCount, std::uint32_t firstDifat,
                 std::vector<std::uint32_t>& fatSectors) const;
  std::vector<std::uint32_t> childIds(std::uint32_t storageId) const;
  CompoundFileEntry entry(std::uint32_t id) const;
};

// Collects exactly fatCount ids, in order, or throws. Example for 512-byte sectors: of 200 FAT
// sectors, 109 ids come from the header and 91 from the first DIFAT sector, which has room for
// 127. The ids are not checked here; load does that before it reads the sectors.
void CompoundFile::State::readDifat(ByteCursor& header, std::uint32_t fatCount,
                                    std::uint32_t firstDifat,
                                    std::vector<std::uint32_t>& fatSectors) const {
  header.seek(76);
  for (std::size_t i = 0; i < kHeaderDifatCount && fatSectors.size() < fatCount; ++i) {
    fatSectors.push_back(header.u32());
  }
  // Further FAT sector ids live in DIFAT sectors, each ending with the next one's id.
  std::vector<bool> seen(static_cast<std::size_t>(sectorCount), false);
  std::uint32_t cur = firstDifat;
  std::size_t perSector = sectorSize / 4 - 1;
  while (fatSectors.size() < fatCount) {
    if (cur > kMaxRegSect) damaged(msg::kDifatShort);
    if (cur >= sectorCount) damaged(msg::chainProblem("DIFAT", "points past the end of the file"));
    if (seen[cur]) damaged(msg::kDifatLoop);
    seen[cur] = true;
    std::vector<std::uint8_t> buf = sector(cur);
    ByteCursor c(buf);
    for (std::size_t i = 0; i < perSector && fatSectors.size() < fatCount; ++i) {
      fatSectors.push_back(c.u32());
    }
    // The loop may stop early once the list is full, so the cursor is placed on the last id of the
    // sector explicitly.
    c.seek(perSector * 4);
    cur = c.u32();
  }
}

void CompoundFile::State::load() {
  std::uint64_t fileSize = source->size();
  if (fileSize < kHeaderFields) throw CompoundFileError(msg::kTooSmall, FailureKind::kDamaged);
  std::uint8_t raw[kHeaderFields];
  readExactly(*source, 0, raw, sizeof raw);
  if (std::memcmp(raw, kSignature, sizeof kSignature) != 0) {
    throw CompoundFileError(msg::kBadSignature, FailureKind::kDamaged);
  }
  ByteCursor h(raw, sizeof raw);
  std::uint16_t major = h.u16At(26);
  if (h.u16At(28) != 0xFFFE) damaged(msg::kBadByteOrder);
  if (major != 3 && major != 4) damaged(msg::kBadVersion + std::to_string(major));
  version = major;
  sectorShift = h.u16At(30);
  // Version 3 files use 512-byte sectors and version 4 files 4096-byte ones.
  if (sectorShift != (major == 3 ? 9u : 12u)) {
    damaged(msg::kBadSectorShift + std::to_string(sectorShift));
  }
  sectorSize = std::size_t{1} << sectorShift;
  miniShift = h.u16At(32);
  if (miniShift != 6) damaged(msg::kBadMiniShift + std::to_string(miniShift));

  sectorCount =
      fileSize <= sectorSize ? 0 : (fileSize - sectorSize + sectorSize - 1) >> sectorShift;
  // Sector ids are 32-bit; a larger file cannot address its tail anyway.
  sectorCount = std::min<std::uint64_t>(sectorCount, kMaxRegSect + 1ull);

  std::uint32_t fatCount = h.u32At(44);
  std::uint32_t firstDir = h.u32At(48);
  std::uint32_t firstMiniFat = h.u32At(60);
  std::uint32_t firstDifat = h.u32At(68);
  if (fatCount > sectorCount) damaged(msg::kTooManyFat);

  std::vector<std::uint32_t> fatSectors;
  fatSectors.reserve(fatCount);
  readDifat(h, fatCount, firstDifat, fatSectors);

  std::size_t perSector = sectorSize / 4;
  fat.resize(static_cast<std::size_t>(fatCount) * perSector);
  std::vector<std::uint8_t> buf(sectorSize);
  for (std::size_t i = 0; i < fatSectors.size(); ++i) {
    std::uint32_t s = fatSectors[i];
    if (s >= sectorCount) {
      damaged(msg::chainProblem("FAT",
                                "sector " + std::to_string(s) + " lies past the end of the file"));
    }
    readSector(s, 0, buf.data(), sectorSize);
    ByteCursor c(buf);
    for (std::size_t k = 0; k < perSector; ++k) fat[i * perSector + k] = c.u32();
  }

  // Directory: 128-byte entries in a chain of regular sectors.
  std::vector<std::uint32_t> dirSectors =
      chain(firstDir, fat, sectorCount, "directory", std::nullopt);
  std::size_t perDirSector = sectorSize / kDirEntrySize;
  dir.reserve(dirSectors.size() * perDirSector);
  for (std::uint32_t s : dirSectors) {
    readSector(s, 0, buf.data(), sectorSize);
    for (std::size_t k = 0; k < perDirSector; ++k) {
      ByteCursor c(buf.data() + k * kDirEntrySize, kDirEntrySize);
      DirRecord e;
      std::size_t nameUnits = std::min<std::size_t>(c.u16At(64) / 2, 32);
      for (std::size_t u = 0; u < nameUnits; ++u) {
        char16_t ch = static_cast<char16_t>(c.u16At(u * 2));
        if (ch == 0) break;
        e.name.push_back(ch);
      }
      e.type = c.u8At(66);
      e.left = c.u32At(68);
      e.right = c.u32At(72);
      e.child = c.u32At(76);
      e.start = c.u32At(116);
      e.size = c.u32At(120);
      // Version 3 writers may leave garbage in the high half of the size.
      if (version == 4) e.size |= static_cast<std::uint64_t>(c.u32At(124)) << 32;
      dir.push_back(std::move(e));
    }
  }
  if (dir.empty() || dir[0].type != 5) damaged(msg::kNoRoot);

  if (firstMiniFat != kEndOfChain && firstMiniFat != kFreeSect) {
    std::vector<std::uint32_t> miniFatSectors =
        chain(firstMiniFat, fat, sectorCount, "mini FAT", std::nullopt);
    miniFat.resize(miniFatSectors.size() * perSector);
    for (std::size_t i = 0; i < miniFatSectors.size(); ++i) {
      readSector(miniFatSectors[i], 0, buf.data(), sectorSize);
      ByteCursor c(buf);
      for (std::size_t k = 0; k < perSector; ++k) miniFat[i * perSector + k] = c.u32();
    }
  }
}

// Returns the ids in tree order without recursion, so a deep tree cannot exhaust the call stack.
// The caller makes sure storageId is in range. Example: top B with left A and right C stacks B
// then A, pops A, pops B, then descends into C, giving A, B, C.
std::vector<std::uint32_t> CompoundFile::State::childIds(std::uint32_t storageId) const {
  std::vector<std::uint32_t> out;
  std::uint32_t top = dir[storageId].child;
  if (top == kNoStream) return out;
  // In-order walk of the sibling tree; a visited set stops any loop.
  std::vector<bool> seen(dir.size(), false);
  std::vector<std::uint32_t> stack;
  // Stacks an entry and its chain of left links. An id is checked before it is used as an index,
  // and one reached a second time is refused, even by two separate paths.
  auto descend = [&](std::uint32_t id) {
    while (id != kNoStream) {
      if (id >= dir.size()) damaged(msg::kTreeRange + std::to_string(id));
      if (seen[id]) damaged(msg::kTreeLoop + std::to_string(id));
      seen[id] = true;
      if (dir[id].type != 1 && dir[id].type != 2) damaged(msg::kTreeUnused + std::to_string(id));
      stack.push_back(id);
      id = dir[id].left;
    }
  };
  descend(top);
  while (!stack.empty()) {
    std::uint32_t id = stack.back();
    stack.pop_back();
    out.push_back(id);
    descend(dir[id].right);
  }
  return out;
}

// The cast relies on Kind having the stored type numbers. Callers pass id 0, which load has
// checked to be the root, or ids from childIds, which lets only types 1 and 2 through. The root
// reports size 0 although its record holds the size of the mini stream.
CompoundFileEntry CompoundFile::State::entry(std::uint32_t id) const {
  CompoundFileEntry e;
  e.id = id;
  e.name = dir[id].name;
  e.kind = static_cast<CompoundFileEntry::Kind>(dir[id].type);
  e.size = dir[id].type == 2 ? dir[id].size : 0;
  return e;
}

// These members are defined here because State is incomplete in the header, and destroying a
// unique_ptr needs the complete type. A moved-from object has no state: it may only be destroyed
// or assigned to.
CompoundFile::CompoundFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
CompoundFile::CompoundFile(CompoundFile&&) noexcept = default;
CompoundFile& CompoundFile::operator=(CompoundFile&&) noexcept = default;
CompoundFile::~CompoundFile() = default;

// False for fewer than 8 bytes. A match says nothing about the rest of the header, which load
// checks.
bool CompoundFile::hasSignature(std::span<const std::uint8_t> firstBytes) {
  return firstBytes.size() >= sizeof kSignature &&
         std::memcmp(firstBytes.data(), kSignature, sizeof kSignature) == 0;
}

CompoundFile CompoundFile::openFile(const std::string& path) {
  auto state = std::make_unique<State>();
  try {
    state->source = std::make_unique<FileSource>(path);
  } catch (const FileOpenError& e) {
    throw CompoundFileError(e.what(), kindOf(e));
  }
  state->load();
  return CompoundFile(std::move(state));
}

CompoundFile CompoundFile::openBytes(std::string bytes) {
  auto state = std::make_unique<State>();
  state->source = std::make_unique<MemorySource>(std::move(bytes));
  state->load();
  return CompoundFile(std::move(state));
}

// Copies the bytes, so the vector may be changed or freed afterwards.
CompoundFile CompoundFile::openBytes(const std::vector<std::uint8_t>& bytes) {
  return openBytes(std::string(bytes.begin(), bytes.end()));
}

int CompoundFile::majorVersion() const {
  return state_->version;
}
std::size_t CompoundFile::sectorSize() const {
  return state_->sectorSize;
}

// Only the id of the passed entry is used, so an entry must come from this same file. An id out of
// range throws here, whereas findIn returns nothing for it.
std::vector<CompoundFileEntry> CompoundFile::children(const CompoundFileEntry& storage) const {
  if (storage.id >= state_->dir.size()) damaged(msg::kTreeRange + std::to_string(storage.id));
  std::vector<CompoundFileEntry> out;
  for (std::uint32_t id : state_->childIds(storage.id)) out.push_back(state_->entry(id));
  return out;
}

std::vector<CompoundFileEntry> CompoundFile::rootEntries() const {
  return children(state_->entry(0));
}

std::optional<CompoundFileEntry> CompoundFile::findIn(const CompoundFileEntry& storage,
                                                      std::u16string_view name) const {
  if (storage.id >= state_->dir.size()) return std::nullopt;
  // Compares every sibling in turn and does not rely on the tree being sorted. childIds checks the
  // whole tree first, so one damaged link makes the lookup throw even when the name exists. The
  // first match in tree order wins.
  for (std::uint32_t id : state_->childIds(storage.id)) {
    if (sameName(state_->dir[id].name, name)) return state_->entry(id);
  }
  return std::nullopt;
}

std::optional<CompoundFileEntry> CompoundFile::find(std::u16string_view name) const {
  return findIn(state_->entry(0), name);
}

std::optional<CompoundFileEntry> CompoundFile::find(std::string_view utf8Name) const {
  return find(utf8ToUtf16(utf8Name));
}

std::vector<std::uint8_t> CompoundFile::readStream(const CompoundFileEntry& stream,
                                                   std::uint64_t maxSize) const {
  std::vector<std::uint8_t> out;
  readStreamInto(
      stream,
      [&out](std::size_t size) {
        out.resize(size);
        return out.data();
      },
      maxSize);
  return out;
}

void CompoundFile::readStreamInto(const CompoundFileEntry& stream,
                                  const std::function<std::uint8_t*(std::size_t)>& allocate,
                                  std::uint64_t maxSize) const {
  const State& s = *state_;
  if (stream.id >= s.dir.size() || s.dir[stream.id].type != 2) damaged(msg::kNotStream);
  const DirRecord& e = s.dir[stream.id];
  if (e.size > maxSize)
    throw CompoundFileError(msg::tooLarge(e.size, maxSize), FailureKind::kTooLarge);
  std::string what = "stream \"" + utf16ToUtf8(e.name) + "\"";
  const std::size_t size = static_cast<std::size_t>(e.size);
  if (size == 0) {
    allocate(0);
    return;
  }

  if (e.size < kMiniStreamCutoff) {
    // Small streams live in 64-byte sectors of the mini stream.
    s.ensureMiniStream();
    std::size_t mini = std::size_t{1} << s.miniShift;
    std::uint64_t wanted = (e.size + mini - 1) >> s.miniShift;
    std::uint64_t miniLimit = (s.miniStreamSize + mini - 1) >> s.miniShift;
    std::vector<std::uint32_t> ids = s.chain(e.start, s.miniFat, miniLimit, what.c_str(), wanted);
    std::uint8_t* out = allocate(size);
    std::size_t done = 0;
    for (std::uint32_t m : ids) {
      std::uint64_t off = static_cast<std::uint64_t>(m) << s.miniShift;
      std::uint32_t big = s.miniStreamSectors[static_cast<std::size_t>(off >> s.sectorShift)];
      std::size_t within = static_cast<std::size_t>(off & (s.sectorSize - 1));
      std::size_t n = std::min<std::size_t>(mini, size - done);
      s.readSector(big, within, out + done, n);
      done += n;
    }
    return;
  }

  std::uint64_t wanted = (e.size + s.sectorSize - 1) >> s.sectorShift;
  if (wanted > s.sectorCount) damaged(msg::chainProblem(what.c_str(), "larger than the file"));
  std::vector<std::uint32_t> ids = s.chain(e.start, s.fat, s.sectorCount, what.c_str(), wanted);
  std::uint8_t* out = allocate(size);
  // Read runs of consecutive sectors with one call each: files are mostly contiguous.
  std::size_t done = 0;
  for (std::size_t i = 0; i < ids.size();) {
    std::size_t j = i + 1;
    while (j < ids.size() && ids[j] == ids[j - 1] + 1) ++j;
    std::size_t n = std::min<std::size_t>((j - i) << s.sectorShift, size - done);
    s.readSector(ids[i], 0, out + done, n);
    done += n;
    i = j;
  }
}

std::vector<std::uint8_t> CompoundFile::readStream(std::string_view utf8Name,
                                                   std::uint64_t maxSize) const {
  std::optional<CompoundFileEntry> e = find(utf8Name);
  // A storage of that name is reported in the same way as a missing stream.
  if (!e || e->kind != CompoundFileEntry::Kind::kStream) {
    throw CompoundFileError(msg::noStream(utf8Name));
  }
  return readStream(*e, maxSize);
}

}  // namespace lorvane
