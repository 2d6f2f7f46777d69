#include "spreadsheet/cell_store.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "spreadsheet/messages.h"
#include "spreadsheet/read_error.h"
#include "spreadsheet/shared_strings.h"

namespace lorvane {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the store keeps its values in host order and documents them as little-endian");

template <typename T>
T load(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
void put(std::uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Row vector head: item count (uint16), offset of the last run from the vector's
// start (uint32, 0 while the row has no runs), then the 6-byte row header.
constexpr std::size_t kCountAt = 0;
constexpr std::size_t kLastRunAt = 2;
constexpr std::size_t kHeaderAt = 6;
constexpr std::size_t kHeadSize = TXLSCellStore::kRowHeadSize;
constexpr std::uint8_t kEmptyRunFlag = 0x80;
constexpr std::size_t kMaxSizedItem = 0xFFFF;

bool isSized(std::uint8_t xlate) {
  return (xlate & kXLateSizedFlag) != 0;
}
bool hasStyle(std::uint8_t xlate) {
  return (xlate & kXLateStyleFlag) != 0;
}
std::uint8_t kindOf(std::uint8_t xlate) {
  return xlate & kXLateKindMask;
}

// Bytes of one stored value of a fixed-size code, style index included.
std::size_t strideOf(std::uint8_t xlate) {
  return static_cast<std::size_t>(TXLSCellStore::valueSize(xlate)) + (hasStyle(xlate) ? 2 : 0);
}

// Where a cell's value begins: after the style index for a fixed-size cell,
// after the flags byte and the style index for a sized (formula) item.
const std::uint8_t* valueOf(const TXLSCellItem& cell) {
  const std::uint8_t* p = cell.Data;
  if (isSized(cell.XLate)) ++p;
  if (hasStyle(cell.XLate)) p += 2;
  return p;
}

TXLSCellError clampError(std::uint8_t code) {
  return code < kXLSCellErrorCount ? static_cast<TXLSCellError>(code) : errUnknown;
}

std::size_t runBytes(const std::uint8_t* run) {
  const std::uint8_t count = run[0];
  if (count & kEmptyRunFlag) return 1;
  const std::uint8_t xlate = run[1];
  if (isSized(xlate)) {
    TXLSCellStore::valueSize(xlate);  // validates the code
    return 4 + load<std::uint16_t>(run + 2);
  }
  return 2 + count * strideOf(xlate);
}

void writeHeader(std::uint8_t* vector, const TXLSRowHeader& h) {
  std::uint8_t* p = vector + kHeaderAt;
  p[0] = h.Options;
  put<std::uint16_t>(p + 1, h.Style);
  p[3] = h.OutlineLevel;
  put<std::uint16_t>(p + 4, h.Height);
}

TXLSRowHeader readHeader(const std::uint8_t* vector) {
  const std::uint8_t* p = vector + kHeaderAt;
  TXLSRowHeader h;
  h.Options = p[0];
  h.Style = load<std::uint16_t>(p + 1);
  h.OutlineLevel = p[3];
  h.Height = load<std::uint16_t>(p + 4);
  return h;
}

bool insideSheet(int col, int row) {
  return col >= 0 && col <= kXLSMaxCol && row >= 0 && row <= kXLSMaxRow;
}

// A style index worth storing (0 and anything that is no 16-bit index: none).
bool storedStyle(int style) {
  return style > 0 && style <= 0xFFFF;
}

}  // namespace

// A cell on its way into a row: storage code and its encoded bytes. For a fixed
// code the bytes are the style index (when flagged) and the value; for a sized
// item they are what follows the 16-bit size.
struct TXLSCellStore::PendingCell {
  std::uint8_t XLate = 0;
  const std::uint8_t* Bytes = nullptr;
  std::size_t Size = 0;
};

int TXLSCellStore::valueSize(std::uint8_t xlate) {
  const std::uint8_t kind = kindOf(xlate);
  if ((xlate & 0x20) == 0) {
    if (!isSized(xlate)) {
      switch (kind) {
        case kXLateBlank:
          return 0;
        case kXLateInt8:
        case kXLateBoolean:
        case kXLateError:
          return 1;
        case kXLateInt16:
        case kXLateSST16:
          return 2;
        case kXLateInt32:
        case kXLateInt32Div100:
        case kXLateInt32Div10000:
        case kXLateSingle:
        case kXLateSST32:
          return 4;
        case kXLateDouble:
          return 8;
        default:
          break;
      }
    } else if (kind >= kXLateFloatFormula && kind <= kXLateErrorFormula) {
      return -1;
    }
  }
  throw EXLSReadError(xls_messages::kInvalidXLateCode);
}

bool RowRunReader::next(CellRun& run) {
  if (pos_ >= end_) return false;
  const std::uint8_t count = pos_[0];
  run.firstCol = col_;
  if (count & kEmptyRunFlag) {
    run.empty = true;
    run.count = count & 0x7F;
    run.xlate = 0;
    run.data = nullptr;
    run.stride = 0;
    pos_ += 1;
  } else {
    const std::uint8_t xlate = pos_[1];
    const int valueSize = TXLSCellStore::valueSize(xlate);
    run.empty = false;
    run.xlate = xlate;
    if (valueSize < 0) {
      run.count = 1;
      run.data = pos_ + 4;
      run.stride = 0;
      pos_ += 4 + load<std::uint16_t>(pos_ + 2);
    } else {
      run.count = count;
      run.data = pos_ + 2;
      run.stride = valueSize + (hasStyle(xlate) ? 2 : 0);
      pos_ += 2 + static_cast<std::size_t>(count) * static_cast<std::size_t>(run.stride);
    }
  }
  col_ += run.count;
  return true;
}

TXLSCellStore::TXLSCellStore(TXLSSharedStrings& sst) : FSST(sst) {}

TXLSCellStore::~TXLSCellStore() {
  Clear();
}

void TXLSCellStore::Clear() {
  for (TXLSCellBlock& block : blocks_) std::free(block.Memory);
  blocks_.clear();
  blocks_.shrink_to_fit();
  growingBlock_ = SIZE_MAX;
  blockSizeHint_ = 0;
  FDimension = TXLSCellArea{};
}

namespace {

// Asks the kernel to map the whole pages of [from, to) now, in one call, rather
// than one page fault at a time as the cells are written (much dearer under
// virtualisation). Only a hint: without support for it nothing happens.
void prefault(std::uint8_t* from, std::uint8_t* to) {
#ifdef MADV_POPULATE_WRITE
  const std::uintptr_t page = 4096;
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(from) + page - 1) & ~(page - 1);
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(to) & ~(page - 1);
  // For a page or two the call costs more than the faults it saves.
  constexpr std::uintptr_t kWorthIt = 4 * page;
  if (last >= first + kWorthIt) {
    madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
  }
#else
  (void)from;
  (void)to;
#endif
}

}  // namespace

void TXLSCellStore::trimBlock(TXLSCellBlock& block) {
  blockSizeHint_ = static_cast<std::size_t>(block.MemSize);
  if (block.capacity == block.MemSize || !block.Memory) return;
  // Shrinking never fails in practice; if it does, the larger area stays valid.
  if (auto* shrunk = static_cast<std::uint8_t*>(
          std::realloc(block.Memory, static_cast<std::size_t>(block.MemSize)))) {
    block.Memory = shrunk;
    block.capacity = block.MemSize;
  }
}

void TXLSCellStore::trim() {
  if (growingBlock_ < blocks_.size()) trimBlock(blocks_[growingBlock_]);
  growingBlock_ = SIZE_MAX;
}

// Makes room for bytes in the block's memory. Only one block at a time keeps
// spare room: growing another one first trims the previous one.
void TXLSCellStore::reserveBlock(TXLSCellBlock& block, std::size_t bytes) {
  if (bytes > INT32_MAX)
    throw EXLSReadError(xls_messages::kCellBlockTooLarge, FailureKind::kTooLarge);
  const std::size_t index = static_cast<std::size_t>(&block - blocks_.data());
  if (index != growingBlock_) {
    trim();
    growingBlock_ = index;
  }
  if (bytes <= static_cast<std::size_t>(block.capacity)) return;
  // A block's rows tend to be like the previous block's: a new block starts with
  // about that block's size, so that it is mostly allocated once.
  constexpr std::size_t kFirstCapacity = 256;
  const std::size_t larger = block.capacity > 0 ? static_cast<std::size_t>(block.capacity) * 3 / 2
                                                : blockSizeHint_ + blockSizeHint_ / 8;
  const std::size_t capacity =
      std::min<std::size_t>(INT32_MAX, std::max({bytes, kFirstCapacity, larger}));
  auto* grown = static_cast<std::uint8_t*>(std::realloc(block.Memory, capacity));
  if (!grown) throw std::bad_alloc();
  prefault(grown + block.MemSize, grown + capacity);
  block.Memory = grown;
  block.capacity = static_cast<std::int32_t>(capacity);
}

std::size_t TXLSCellStore::rowSize(const std::uint8_t* vector) {
  const std::uint32_t lastRun = load<std::uint32_t>(vector + kLastRunAt);
  if (lastRun == 0) return kHeadSize;
  return lastRun + runBytes(vector + lastRun);
}

// The vector of a row, optionally creating it (empty, default header) at the
// end of its block. Null when the row has none and create is false.
std::uint8_t* TXLSCellStore::rowVector(int row, bool create) {
  const std::size_t b = static_cast<std::size_t>(row) / kRowsPerBlock;
  const int slot = row % kRowsPerBlock;
  if (b >= blocks_.size()) {
    if (!create) return nullptr;
    blocks_.resize(b + 1);
  }
  TXLSCellBlock& block = blocks_[b];
  if (block.VectorsOffs && block.VectorsOffs[slot] >= 0) {
    return block.Memory + block.VectorsOffs[slot];
  }
  if (!create) return nullptr;
  if (!block.VectorsOffs) {
    block.VectorsOffs.reset(new std::int32_t[kRowsPerBlock]);
    std::fill_n(block.VectorsOffs.get(), kRowsPerBlock, -1);
  }
  const std::size_t at = static_cast<std::size_t>(block.MemSize);
  reserveBlock(block, at + kHeadSize);
  block.MemSize = static_cast<std::int32_t>(at + kHeadSize);
  block.VectorsOffs[slot] = static_cast<std::int32_t>(at);
  std::uint8_t* vector = block.Memory + at;
  put<std::uint16_t>(vector + kCountAt, 0);
  put<std::uint32_t>(vector + kLastRunAt, 0);
  writeHeader(vector, kDefaultRowHeader);
  return vector;
}

// Gives the row at slot newSize bytes instead of oldSize: the rows stored after
// it in the block move and their offsets follow; the block stays exactly sized.
void TXLSCellStore::resizeRow(TXLSCellBlock& block, int slot, std::size_t oldSize,
                              std::size_t newSize) {
  if (newSize == oldSize) return;
  const std::size_t at = static_cast<std::size_t>(block.VectorsOffs[slot]);
  const std::size_t total = static_cast<std::size_t>(block.MemSize);
  const std::size_t tailAt = at + oldSize;
  const std::size_t tail = total - tailAt;
  const std::size_t newTotal = total - oldSize + newSize;
  // Also when shrinking: the block becomes the one with spare room, given back
  // when the store moves on to another block.
  reserveBlock(block, newTotal);
  if (tail) std::memmove(block.Memory + at + newSize, block.Memory + tailAt, tail);
  block.MemSize = static_cast<std::int32_t>(newTotal);
  if (tail == 0) return;  // the last row in memory: no other row moved
  const std::int64_t delta =
      static_cast<std::int64_t>(newSize) - static_cast<std::int64_t>(oldSize);
  for (int s = 0; s < kRowsPerBlock; ++s) {
    if (block.VectorsOffs[s] > static_cast<std::int32_t>(at)) {
      block.VectorsOffs[s] = static_cast<std::int32_t>(block.VectorsOffs[s] + delta);
    }
  }
}

void TXLSCellStore::storeCell(int col, int row, const PendingCell& cell) {
  if (!insideSheet(col, row)) return;
  rowVector(row, true);
  TXLSCellBlock& block = blocks_[static_cast<std::size_t>(row / kRowsPerBlock)];
  const int slot = row % kRowsPerBlock;
  const int count = load<std::uint16_t>(block.Memory + block.VectorsOffs[slot] + kCountAt);
  if (col >= count) {
    appendToRow(block, slot, col, cell);
  } else {
    rebuildRow(block, slot, col, cell);
  }
}

namespace {

// Copies the few bytes of one encoded cell; a library call costs more than the copy.
// Up to 16 bytes go as two fixed-size copies that may overlap.
inline void copyCellBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(to, from, 2);
    std::memcpy(to + n - 2, from + n - 2, 2);
  } else if (n == 1) {
    to[0] = from[0];
  }
}

}  // namespace

void TXLSCellStore::appendToRow(TXLSCellBlock& block, int slot, int col, const PendingCell& cell) {
  const std::size_t at = static_cast<std::size_t>(block.VectorsOffs[slot]);
  std::uint8_t* vector = block.Memory + at;
  const int count = load<std::uint16_t>(vector + kCountAt);
  const std::uint32_t lastRun = load<std::uint32_t>(vector + kLastRunAt);
  const bool sized = isSized(cell.XLate);

  // Fast path: the next column, same fixed-size code as the last run, room left.
  // The run's values are then cell.Size bytes each.
  if (col == count && lastRun != 0 && !sized) {
    const std::uint8_t runCount = vector[lastRun];
    if (!(runCount & kEmptyRunFlag) && runCount < kMaxRunCount &&
        vector[lastRun + 1] == cell.XLate) {
      const std::size_t oldSize = lastRun + 2 + runCount * cell.Size;
      vector = growRow(block, slot, oldSize, oldSize + cell.Size);
      copyCellBytes(vector + oldSize, cell.Bytes, cell.Size);
      ++vector[lastRun];
      put<std::uint16_t>(vector + kCountAt, static_cast<std::uint16_t>(col + 1));
      return;
    }
  }

  const std::size_t oldSize = rowSize(vector);
  const int gap = col - count;
  const std::size_t gapRuns = static_cast<std::size_t>((gap + kMaxRunCount - 1) / kMaxRunCount);
  const std::size_t runSize = 2 + (sized ? 2 : 0) + cell.Size;
  vector = growRow(block, slot, oldSize, oldSize + gapRuns + runSize);
  std::uint8_t* p = vector + oldSize;
  for (int left = gap; left > 0; left -= kMaxRunCount) {
    *p++ = static_cast<std::uint8_t>(kEmptyRunFlag | std::min(left, kMaxRunCount));
  }
  put<std::uint32_t>(vector + kLastRunAt, static_cast<std::uint32_t>(p - vector));
  *p++ = 1;
  *p++ = cell.XLate;
  if (sized) {
    put<std::uint16_t>(p, static_cast<std::uint16_t>(cell.Size));
    p += 2;
  }
  copyCellBytes(p, cell.Bytes, cell.Size);
  put<std::uint16_t>(vector + kCountAt, static_cast<std::uint16_t>(col + 1));
}

// resizeRow for a row that grows, returning the row's vector. The usual case, the
// last row of the block being written with room to spare, only moves the end.
std::uint8_t* TXLSCellStore::growRow(TXLSCellBlock& block, int slot, std::size_t oldSize,
                                     std::size_t newSize) {
  const std::size_t at = static_cast<std::size_t>(block.VectorsOffs[slot]);
  const std::size_t total = static_cast<std::size_t>(block.MemSize);
  const std::size_t newTotal = total - oldSize + newSize;
  if (at + oldSize == total && newTotal <= static_cast<std::size_t>(block.capacity) &&
      static_cast<std::size_t>(&block - blocks_.data()) == growingBlock_) {
    block.MemSize = static_cast<std::int32_t>(newTotal);
  } else {
    resizeRow(block, slot, oldSize, newSize);
  }
  return block.Memory + block.VectorsOffs[slot];
}

// Rewrites one row with the cell at col set: the row's cells are listed by
// column, the new one replaces or joins them, and the list is written back as
// runs (equal fixed-size codes grouped up to 127, gaps as empty runs).
void TXLSCellStore::rebuildRow(TXLSCellBlock& block, int slot, int col, const PendingCell& cell) {
  struct Item {
    int Col;
    std::uint8_t XLate;
    const std::uint8_t* Bytes;
    std::size_t Size;
  };
  const std::uint8_t* vector = block.Memory + block.VectorsOffs[slot];
  const std::size_t oldSize = rowSize(vector);

  std::vector<Item> items;
  bool placed = false;
  RowRunReader reader;
  rowRuns(static_cast<int>(&block - blocks_.data()) * kRowsPerBlock + slot, reader);
  CellRun run;
  while (reader.next(run)) {
    if (run.empty) continue;
    for (int i = 0; i < run.count; ++i) {
      const int c = run.firstCol + i;
      if (!placed && c >= col) {
        items.push_back({col, cell.XLate, cell.Bytes, cell.Size});
        placed = true;
        if (c == col) continue;  // replaced
      }
      const std::uint8_t* bytes = run.data + static_cast<std::ptrdiff_t>(i) * run.stride;
      const std::size_t size = isSized(run.xlate) ? load<std::uint16_t>(run.data - 2)
                                                  : static_cast<std::size_t>(run.stride);
      items.push_back({c, run.xlate, bytes, size});
    }
  }
  if (!placed) items.push_back({col, cell.XLate, cell.Bytes, cell.Size});

  // Lays the items out as runs; with out == nullptr it only counts the bytes.
  auto layOut = [&items](std::uint8_t* out, std::uint32_t& lastRun) -> std::size_t {
    std::size_t n = kHeadSize;
    int next = 0;
    for (std::size_t i = 0; i < items.size();) {
      for (int gap = items[i].Col - next; gap > 0; gap -= kMaxRunCount) {
        if (out) out[n] = static_cast<std::uint8_t>(kEmptyRunFlag | std::min(gap, kMaxRunCount));
        ++n;
      }
      lastRun = static_cast<std::uint32_t>(n);
      const Item& first = items[i];
      if (isSized(first.XLate)) {
        if (out) {
          out[n] = 1;
          out[n + 1] = first.XLate;
          put<std::uint16_t>(out + n + 2, static_cast<std::uint16_t>(first.Size));
          std::memcpy(out + n + 4, first.Bytes, first.Size);
        }
        n += 4 + first.Size;
        next = first.Col + 1;
        ++i;
        continue;
      }
      std::size_t j = i + 1;
      while (j < items.size() && j - i < static_cast<std::size_t>(kMaxRunCount) &&
             items[j].XLate == first.XLate && items[j].Col == items[j - 1].Col + 1) {
        ++j;
      }
      if (out) {
        out[n] = static_cast<std::uint8_t>(j - i);
        out[n + 1] = first.XLate;
      }
      n += 2;
      for (std::size_t k = i; k < j; ++k) {
        if (out) std::memcpy(out + n, items[k].Bytes, items[k].Size);
        n += items[k].Size;
      }
      next = items[j - 1].Col + 1;
      i = j;
    }
    return n;
  };

  std::uint32_t lastRun = 0;
  const std::size_t newSize = layOut(nullptr, lastRun);
  std::vector<std::uint8_t> rebuilt(newSize);
  std::memcpy(rebuilt.data(), vector, kHeadSize);
  if (layOut(rebuilt.data(), lastRun) != newSize) {
    throw EXLSReadError(xls_messages::kRebuildExMemError);
  }
  put<std::uint16_t>(rebuilt.data() + kCountAt, static_cast<std::uint16_t>(items.back().Col + 1));
  put<std::uint32_t>(rebuilt.data() + kLastRunAt, lastRun);
  resizeRow(block, slot, oldSize, newSize);
  std::memcpy(block.Memory + block.VectorsOffs[slot], rebuilt.data(), newSize);
}

void TXLSCellStore::StoreBlank(int ACol, int ARow, int AStyle, bool /*AAcceptDefStyle*/) {
  // A blank always carries its style index, even 0.
  std::uint8_t bytes[2];
  put<std::uint16_t>(bytes, static_cast<std::uint16_t>(storedStyle(AStyle) ? AStyle : 0));
  storeCell(ACol, ARow, {static_cast<std::uint8_t>(kXLateBlank | kXLateStyleFlag), bytes, 2});
}

namespace {

// Encodes style index and value for a fixed-size code into bytes; returns the cell.
struct FixedCell {
  std::uint8_t bytes[10];
  std::size_t size = 0;
  std::uint8_t xlate = 0;
  FixedCell(std::uint8_t code, int style, const void* value, std::size_t valueSize) {
    xlate = code;
    if (storedStyle(style)) {
      xlate |= kXLateStyleFlag;
      put<std::uint16_t>(bytes, static_cast<std::uint16_t>(style));
      size = 2;
    }
    std::memcpy(bytes + size, value, valueSize);
    size += valueSize;
  }
};

}  // namespace

void TXLSCellStore::StoreBoolean(int ACol, int ARow, int AStyle, bool AValue) {
  const std::uint8_t v = AValue ? 1 : 0;
  FixedCell c(kXLateBoolean, AStyle, &v, 1);
  storeCell(ACol, ARow, {c.xlate, c.bytes, c.size});
}

void TXLSCellStore::StoreError(int ACol, int ARow, int AStyle, TXLSCellError AValue) {
  const std::uint8_t v = clampError(static_cast<std::uint8_t>(AValue));
  FixedCell c(kXLateError, AStyle, &v, 1);
  storeCell(ACol, ARow, {c.xlate, c.bytes, c.size});
}

void TXLSCellStore::StoreString(int ACol, int ARow, int AStyle, int AValue) {
  if (!insideSheet(ACol, ARow)) return;
  FSST.addReference(AValue);  // raises for an index the table does not hold
  if (AValue <= 0xFFFF) {
    const std::uint16_t v = static_cast<std::uint16_t>(AValue);
    FixedCell c(kXLateSST16, AStyle, &v, 2);
    storeCell(ACol, ARow, {c.xlate, c.bytes, c.size});
  } else {
    const std::uint32_t v = static_cast<std::uint32_t>(AValue);
    FixedCell c(kXLateSST32, AStyle, &v, 4);
    storeCell(ACol, ARow, {c.xlate, c.bytes, c.size});
  }
}

void TXLSCellStore::StoreString(int ACol, int ARow, int AStyle, std::u16string_view AValue) {
  if (!insideSheet(ACol, ARow)) return;
  StoreString(ACol, ARow, AStyle, FSST.AddString(AValue));
}

void TXLSCellStore::StoreFloat(int ACol, int ARow, int AStyle, double AValue) {
  const double V = AValue;
  std::uint8_t code = kXLateDouble;
  std::int64_t whole = 0;  // the integer for codes 2 to 6
  double R = V;

  const double intPart = std::trunc(V);
  if (intPart == 0 && V - intPart < 1e-8) {
    // 0, tiny positive values and everything between -1 and 0 stay as they are.
    code = kXLateDouble;
  } else {
    // Round to 12 decimals in extended precision, as the stored value. A whole
    // number below 2^31 times 10^12 fits the 64-bit mantissa exactly, so the
    // rounding gives it back unchanged; skip the x87 work for it. (rint rounds
    // like nearbyint in the default rounding mode, halves to even, and compiles
    // to one instruction instead of a library call that saves the FPU state.)
    if (V == intPart && std::fabs(V) <= 2147483648.0) {
      R = V;
    } else {
      R = static_cast<double>(std::rint(static_cast<long double>(V) * 1e12L) * 1e-12L);
    }
    const bool integral = std::isfinite(R) && R == std::trunc(R);
    if (V == 1.7976931348623157E308 || V == 2.2250738585072014E-308) {
      code = kXLateDouble;
    } else if (integral) {
      if (R >= -128 && R <= 127) {
        code = kXLateInt8;
      } else if (R >= -32768 && R <= 32767) {
        code = kXLateInt16;
      } else if (R >= -2147483646.0 && R <= 2147483647.0) {
        code = kXLateInt32;
      }
      if (code != kXLateDouble) whole = static_cast<std::int64_t>(R);
    } else {
      const long double X = static_cast<long double>(V) * 10000.0L;
      const long double nearest = std::rint(X);
      const long double D = nearest - X;
      if (D > -1e-8L && D < 1e-8L && V >= -2147483646.0 && V <= 2147483647.0) {
        // |X| is below 2^45 here: the integer converts exactly.
        const std::int64_t I = static_cast<std::int64_t>(nearest);
        if (I % 10000 == 0) {
          code = kXLateInt32;
          whole = I / 10000;
        } else if (I % 100 == 0 && 100 * I >= -21474836460000LL && 100 * I <= 21474836470000LL) {
          code = kXLateInt32Div100;
          whole = I / 100;
        } else if (I >= -2147483647LL && I <= 2147483647LL) {
          code = kXLateInt32Div10000;
          whole = I;
        }
      }
    }
  }

  switch (code) {
    case kXLateInt8: {
      const std::int8_t v = static_cast<std::int8_t>(whole);
      FixedCell c(code, AStyle, &v, 1);
      return storeCell(ACol, ARow, {c.xlate, c.bytes, c.size});
    }
    case kXLateInt16: {
      const std::int16_t v = static_cast<std::int16_t>(whole);
      FixedCell c(code, AStyle, &v, 2);
      return storeCell(ACol, ARow, {c.xlate, c.bytes, c.size});
    }
    case kXLateInt32:
    case kXLateInt32Div100:
    case kXLateInt32Div10000: {
      const std::int32_t v = static_cast<std::int32_t>(whole);
      FixedCell c(code, AStyle, &v, 4);
      return storeCell(ACol, ARow, {c.xlate, c.bytes, c.size});
    }
    case kXLateDouble: {
      FixedCell c(code, AStyle, &R, 8);
      return storeCell(ACol, ARow, {c.xlate, c.bytes, c.size});
    }
    default:
      throw EXLSReadError(xls_messages::kInvalidXLate);
  }
}

void TXLSCellStore::StoreFormula() {
  const TXLSFormulaHelper& h = FFormulaHelper;
  std::uint8_t kind = 0;
  switch (h.CellType) {
    case xctFloatFormula:
      kind = kXLateFloatFormula;
      break;
    case xctStringFormula:
      kind = kXLateStringFormula;
      break;
    case xctBooleanFormula:
      kind = kXLateBooleanFormula;
      break;
    case xctErrorFormula:
      kind = kXLateErrorFormula;
      break;
    default:
      throw EXLSReadError(xls_messages::kInvalidFormulaCellType);
  }
  if (!insideSheet(h.Col, h.Row)) return;

  // Sized item: flags, style index, cached result, then the formula's head (size,
  // kind). The formula's own bytes are not kept: nothing reads them back, and a
  // shared formula copied into every follower cell would otherwise cost its
  // tokens once per cell.
  std::vector<std::uint8_t>& bytes = formulaBytes_;  // reused: no allocation per cell
  bytes.clear();
  std::uint8_t xlate = static_cast<std::uint8_t>(kind | kXLateSizedFlag);
  bytes.push_back(static_cast<std::uint8_t>((h.FormulaType & 0x3F) | (h.HasApply ? 0x40 : 0) |
                                            (h.IsTABLE ? 0x80 : 0)));
  if (storedStyle(h.Style)) {
    xlate |= kXLateStyleFlag;
    bytes.resize(bytes.size() + 2);
    put<std::uint16_t>(bytes.data() + bytes.size() - 2, static_cast<std::uint16_t>(h.Style));
  }
  constexpr std::size_t kFormulaHead = 3;
  switch (kind) {
    case kXLateFloatFormula: {
      const double v = h.AsFloat();
      bytes.resize(bytes.size() + 8);
      put<double>(bytes.data() + bytes.size() - 8, v);
      break;
    }
    case kXLateStringFormula: {
      // The sized item's 16-bit size bounds the cached text.
      const std::size_t room = (kMaxSizedItem - bytes.size() - 2 - kFormulaHead) / 2;
      const std::size_t len = std::min(h.AsString().size(), room);
      const std::size_t at = bytes.size();
      bytes.resize(at + 2 + len * 2);
      put<std::uint16_t>(bytes.data() + at, static_cast<std::uint16_t>(len));
      std::memcpy(bytes.data() + at + 2, h.AsString().data(), len * 2);
      break;
    }
    case kXLateBooleanFormula:
      bytes.push_back(h.AsBoolean() ? 1 : 0);
      break;
    default:
      bytes.push_back(clampError(static_cast<std::uint8_t>(h.AsError())));
      break;
  }
  bytes.push_back(0);  // formula size (16 bits)
  bytes.push_back(0);
  bytes.push_back(h.Ptgs.empty() ? 0 : 0xFF);  // text or compiled tokens
  storeCell(h.Col, h.Row, {xlate, bytes.data(), bytes.size()});
}

void TXLSCellStore::setRowHeader(int ARow, const TXLSRowHeader& AHeader) {
  if (!insideSheet(0, ARow)) return;
  writeHeader(rowVector(ARow, true), AHeader);
}

bool TXLSCellStore::getRowHeader(int ARow, TXLSRowHeader& AHeader) const {
  if (!insideSheet(0, ARow)) return false;
  const std::uint8_t* vector = const_cast<TXLSCellStore*>(this)->rowVector(ARow, false);
  if (!vector) return false;
  AHeader = readHeader(vector);
  return true;
}

bool TXLSCellStore::rowRuns(int ARow, RowRunReader& AReader) const {
  if (!insideSheet(0, ARow)) return false;
  const std::uint8_t* vector = const_cast<TXLSCellStore*>(this)->rowVector(ARow, false);
  if (!vector) return false;
  AReader.pos_ = vector + kHeadSize;
  AReader.end_ = vector + rowSize(vector);
  AReader.col_ = 0;
  return true;
}

int TXLSCellStore::rowItemCount(int ARow) const {
  if (!insideSheet(0, ARow)) return -1;
  const std::uint8_t* vector = const_cast<TXLSCellStore*>(this)->rowVector(ARow, false);
  return vector ? load<std::uint16_t>(vector + kCountAt) : -1;
}

int TXLSCellStore::nextRow(int AFromRow) const {
  if (AFromRow < 0) AFromRow = 0;
  for (std::size_t b = static_cast<std::size_t>(AFromRow) / kRowsPerBlock; b < blocks_.size();
       ++b) {
    const TXLSCellBlock& block = blocks_[b];
    if (!block.VectorsOffs) continue;
    const int first =
        (b == static_cast<std::size_t>(AFromRow) / kRowsPerBlock) ? AFromRow % kRowsPerBlock : 0;
    for (int slot = first; slot < kRowsPerBlock; ++slot) {
      if (block.VectorsOffs[slot] >= 0) return static_cast<int>(b) * kRowsPerBlock + slot;
    }
  }
  return -1;
}

bool TXLSCellStore::FindCell(int ACol, int ARow, TXLSCellItem& ACell) const {
  if (ACol < 0) return false;
  RowRunReader reader;
  if (!rowRuns(ARow, reader)) return false;
  if (ACol >= rowItemCount(ARow)) return false;
  CellRun run;
  while (reader.next(run)) {
    if (ACol < run.firstCol + run.count) {
      if (run.empty) return false;
      ACell = run.cell(ACol - run.firstCol);
      return true;
    }
  }
  return false;
}

TXLSCellType TXLSCellStore::CellType(const TXLSCellItem& ACell) {
  valueSize(ACell.XLate);  // validates the code
  switch (kindOf(ACell.XLate)) {
    case kXLateBlank:
      return xctBlank;
    case kXLateInt8:
    case kXLateInt16:
    case kXLateInt32:
    case kXLateInt32Div100:
    case kXLateInt32Div10000:
    case kXLateSingle:
    case kXLateDouble:
      return xctFloat;
    case kXLateSST16:
    case kXLateSST32:
      return xctString;
    case kXLateBoolean:
      return xctBoolean;
    case kXLateError:
      return xctError;
    case kXLateFloatFormula:
      return xctFloatFormula;
    case kXLateStringFormula:
      return xctStringFormula;
    case kXLateBooleanFormula:
      return xctBooleanFormula;
    case kXLateErrorFormula:
      return xctErrorFormula;
    default:
      throw EXLSReadError(xls_messages::kInvalidXLateCode);
  }
}

int TXLSCellStore::getStyle(const TXLSCellItem& ACell) {
  if (!hasStyle(ACell.XLate)) return 0;
  return load<std::uint16_t>(ACell.Data + (isSized(ACell.XLate) ? 1 : 0));
}

bool TXLSCellStore::GetBoolean(const TXLSCellItem& ACell) {
  return CellType(ACell) == xctBoolean && *valueOf(ACell) != 0;
}

TXLSCellError TXLSCellStore::GetError(const TXLSCellItem& ACell) {
  return CellType(ACell) == xctError ? clampError(*valueOf(ACell)) : errUnknown;
}

double TXLSCellStore::GetFloat(const TXLSCellItem& ACell) {
  valueSize(ACell.XLate);
  const std::uint8_t* v = valueOf(ACell);
  switch (kindOf(ACell.XLate)) {
    case kXLateInt8:
      return static_cast<std::int8_t>(*v);
    case kXLateInt16:
      return load<std::int16_t>(v);
    case kXLateInt32:
      return load<std::int32_t>(v);
    case kXLateInt32Div100:
      return load<std::int32_t>(v) / 100.0;
    case kXLateInt32Div10000:
      return load<std::int32_t>(v) / 10000.0;
    case kXLateSingle:
      return load<float>(v);
    case kXLateDouble:
      return load<double>(v);
    default:
      return 0;
  }
}

int TXLSCellStore::GetStringSST(const TXLSCellItem& ACell) {
  valueSize(ACell.XLate);
  switch (kindOf(ACell.XLate)) {
    case kXLateSST16:
      return load<std::uint16_t>(valueOf(ACell));
    case kXLateSST32: {
      const std::uint32_t index = load<std::uint32_t>(valueOf(ACell));
      return index > INT32_MAX ? -1 : static_cast<int>(index);
    }
    default:
      return -1;
  }
}

std::u16string TXLSCellStore::GetString(const TXLSCellItem& ACell) const {
  const int index = GetStringSST(ACell);
  return index < 0 ? std::u16string() : FSST.GetItemText(index);
}

double TXLSCellStore::GetFormulaValFloat(const TXLSCellItem& ACell) {
  return CellType(ACell) == xctFloatFormula ? load<double>(valueOf(ACell)) : 0;
}

std::u16string TXLSCellStore::GetFormulaValString(const TXLSCellItem& ACell) {
  if (CellType(ACell) != xctStringFormula) return {};
  const std::uint8_t* v = valueOf(ACell);
  std::u16string text(load<std::uint16_t>(v), u'\0');
  std::memcpy(text.data(), v + 2, text.size() * 2);
  return text;
}

bool TXLSCellStore::GetFormulaValBoolean(const TXLSCellItem& ACell) {
  return CellType(ACell) == xctBooleanFormula && *valueOf(ACell) != 0;
}

TXLSCellError TXLSCellStore::GetFormulaValError(const TXLSCellItem& ACell) {
  return CellType(ACell) == xctErrorFormula ? clampError(*valueOf(ACell)) : errUnknown;
}

TXLSCellFormulaType TXLSCellStore::getFormulaType(const TXLSCellItem& ACell) {
  if (!isSized(ACell.XLate)) return xcftNormal;
  const std::uint8_t t = ACell.Data[0] & 0x3F;
  return t <= xcftDataTableChild ? static_cast<TXLSCellFormulaType>(t) : xcftNormal;
}

bool TXLSCellStore::CalcDimensions() {
  FDimension = TXLSCellArea{};
  if (blocks_.empty()) return false;
  std::int64_t row1 = INT32_MAX, col1 = INT32_MAX;
  std::int64_t row2 = -2147483646, col2 = -2147483646;
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    const TXLSCellBlock& block = blocks_[b];
    if (!block.Memory || !block.VectorsOffs) continue;
    for (int slot = 0; slot < kRowsPerBlock; ++slot) {
      if (block.VectorsOffs[slot] < 0) continue;
      const int row = static_cast<int>(b) * kRowsPerBlock + slot;
      row1 = std::min<std::int64_t>(row1, row);
      row2 = std::max<std::int64_t>(row2, row);
      RowRunReader reader;
      rowRuns(row, reader);
      CellRun run;
      while (reader.next(run)) {
        if (!run.empty) {
          col1 = std::min<std::int64_t>(col1, run.firstCol);
          break;
        }
      }
      const int last = rowItemCount(row) - 1;
      if (last >= 0) col2 = std::max<std::int64_t>(col2, last);
    }
  }
  if (col1 > kXLSMaxCol + 1 || col2 > kXLSMaxCol + 1 || row1 > kXLSMaxRow + 1 ||
      row2 > kXLSMaxRow + 1) {
    FDimension = {0, 0, 0, 0};
    return true;
  }
  FDimension = {static_cast<int>(row1), static_cast<int>(row2), static_cast<int>(col1),
                static_cast<int>(col2)};
  return false;
}

std::size_t TXLSCellStore::memoryUsed() const {
  std::size_t bytes = blocks_.capacity() * sizeof(TXLSCellBlock);
  for (const TXLSCellBlock& block : blocks_) {
    bytes += static_cast<std::size_t>(block.capacity);
    if (block.VectorsOffs) bytes += kRowsPerBlock * sizeof(std::int32_t);
  }
  return bytes;
}

}  // namespace lorvane
