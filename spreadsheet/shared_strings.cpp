/*
 * Packs each string into one heap block and identifies it by its slot index, with equal plain
 * texts shared when they come through AddString. That method looks the text up in a hash of slot
 * indices and, on a miss, stores a new item, in an emptied slot if there is one; the other adding
 * methods append without a lookup. The hash is built lazily, by the first AddString after a load,
 * a deletion or a clear. Reference counts sit in an array parallel to the slots, and new
 * references may wait in a queue that must be applied before a count is read or its slot is
 * emptied.
 */
#include "spreadsheet/shared_strings.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "spreadsheet/messages.h"
#include "spreadsheet/read_error.h"

namespace lorvane {
namespace {

// load, put and memcpy use host order, while ItemView::at joins the low byte first; the two agree
// only on a little-endian host.
static_assert(std::endian::native == std::endian::little,
              "items keep their 16-bit values in host order, read as little-endian");

// Item layout: Len (uint16), Options (uint8), for rich items a run count
// (uint16), then the characters, then for rich items the runs (two int32 each:
// first character, font). Reference counts live beside the item pointers, in one
// array: a string cell bumps its item's count, and loading a sheet does that once
// per cell, in no particular order, so a dense array keeps it from touching every
// item's memory.
constexpr std::size_t kLenAt = 0;
constexpr std::size_t kOptionsAt = 2;
// Also the offset of the run count in a rich item, whose characters therefore start two bytes
// later, at kRichHead.
constexpr std::size_t kPlainHead = 3;
constexpr std::size_t kRichHead = 5;
constexpr std::size_t kRunSize = 8;
// The run count is stored in 16 bits, so makeItem drops the runs beyond this number.
constexpr std::size_t kMaxRuns = 0xFFFF;

// Copies bytes instead of casting the pointer, because fields may be unaligned: characters start
// at offset 3 or 5, and runs follow wherever the characters end.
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

bool isHex(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// "_xHHHH_" in a text from a package would be read as an escaped character by
// other programs; a leading "_x005F" (an escaped "_") keeps the text literal.
bool needsEscape(std::u16string_view text, std::size_t i) {
  // The length test comes first and covers the furthest unit read, text[i + 6]; a sequence cut
  // short by the end of the text is left alone.
  return i + 7 <= text.size() && text[i] == u'_' && text[i + 1] == u'x' && isHex(text[i + 2]) &&
         isHex(text[i + 3]) && isHex(text[i + 4]) && isHex(text[i + 5]) && text[i + 6] == u'_';
}

// Puts "_x005F" before a matching sequence: the 7 units of "_x0041_" become the 13 of
// "_x005F_x0041_".
std::u16string escapeText(std::u16string_view text) {
  std::u16string out;
  // Six spare units are what one escape adds, so a text with a single escape needs no second
  // allocation.
  out.reserve(text.size() + 6);
  std::size_t i = 0;
  while (i < text.size()) {
    if (needsEscape(text, i)) {
      out += u"_x005F";
      out.append(text.substr(i, 7));
      i += 7;
    } else {
      out.push_back(text[i]);
      ++i;
    }
  }
  return out;
}

// Empty text passes too, so with compression on it becomes an 8-bit item.
bool fitsIn8Bit(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 256; });
}

// FNV-1a over code units, so an 8-bit and a 16-bit item of the same text agree.
constexpr std::size_t kFnvOffset = 1469598103934665603ull;
constexpr std::size_t kFnvPrime = 1099511628211ull;

// Recomputes the size from the header, since no total is stored. Three 16-bit characters with two
// runs give 5 + 3 * 2 + 2 * 8 = 27 bytes; a plain 8-bit "abc" gives 3 + 3 = 6.
std::size_t itemSize(const std::uint8_t* item) {
  const std::uint8_t options = item[kOptionsAt];
  const std::size_t len = load<std::uint16_t>(item + kLenAt);
  const std::size_t unit = (options & 1) ? 2 : 1;
  if (options & 8) {
    return kRichHead + len * unit + load<std::uint16_t>(item + kPlainHead) * kRunSize;
  }
  return kPlainHead + len * unit;
}

// What an item of this many bytes takes from the heap: the allocator rounds each
// block up to 16 bytes, with 8 of its own, and gives no block under 32.
std::size_t heapSize(std::size_t bytes) {
  // A 6-byte item counts as 32; one of 27 bytes gives 50, rounded down to a multiple of 16, so 48.
  return std::max<std::size_t>(32, (bytes + 8 + 15) & ~std::size_t{15});
}

}  // namespace

void TXLSSharedStrings::Deleter::operator()(std::uint8_t* p) const {
  // Must stay paired with the malloc calls in makeItem and AddRawString.
  std::free(p);
}

TXLSSharedStrings::TXLSSharedStrings() = default;
TXLSSharedStrings::~TXLSSharedStrings() = default;

TXLSSharedStrings::ItemPtr TXLSSharedStrings::makeItem(std::u16string_view text, bool rich,
                                                       bool compress,
                                                       std::span<const TXLSFontRun> runs) {
  // Both cuts come before any size is computed, so the length and run count written below fit
  // their 16-bit fields and match the allocation.
  if (text.size() > kMaxItemLength) text = text.substr(0, kMaxItemLength);
  if (runs.size() > kMaxRuns) runs = runs.first(kMaxRuns);
  const bool eightBit = compress && fitsIn8Bit(text);
  const std::size_t unit = eightBit ? 1 : 2;
  const std::size_t head = rich ? kRichHead : kPlainHead;
  const std::size_t size = head + text.size() * unit + (rich ? runs.size() * kRunSize : 0);
  auto* raw = static_cast<std::uint8_t*>(std::malloc(size));
  if (!raw) throw std::bad_alloc();
  // Ownership is taken at once, so the block is released on every way out of the function.
  ItemPtr item(raw);
  put<std::uint16_t>(raw + kLenAt, static_cast<std::uint16_t>(text.size()));
  raw[kOptionsAt] =
      static_cast<std::uint8_t>((eightBit ? kOptions8Bit : kOptions16Bit) | (rich ? 8 : 0));
  if (rich) put<std::uint16_t>(raw + kPlainHead, static_cast<std::uint16_t>(runs.size()));
  std::uint8_t* chars = raw + head;
  if (eightBit) {
    for (std::size_t i = 0; i < text.size(); ++i) chars[i] = static_cast<std::uint8_t>(text[i]);
  } else {
    std::memcpy(chars, text.data(), text.size() * 2);
  }
  if (rich) {
    std::uint8_t* r = chars + text.size() * unit;
    for (const TXLSFontRun& run : runs) {
      put<std::int32_t>(r, run.Index);
      put<std::int32_t>(r + 4, run.Font);
      r += kRunSize;
    }
  }
  return item;
}

bool TXLSSharedStrings::isRich(const std::uint8_t* item) {
  return (item[kOptionsAt] & 8) != 0;
}

// The item at index, or null with the reason it is refused.
const std::uint8_t* TXLSSharedStrings::findItem(int index, const char*& refusal) const noexcept {
  // The checks build on one another: the index must be valid before the slot is read, and the slot
  // filled before its options byte is.
  if (index < 0 || index >= TotalCount()) {
    refusal = xls_messages::kIndexOutOfRange;
    return nullptr;
  }
  const std::uint8_t* item = FSST[static_cast<std::size_t>(index)].get();
  if (!item) {
    refusal = xls_messages::kSSTStringIsNil;
    return nullptr;
  }
  // The whole byte is compared, not single bits, so a value such as 2 is refused although its low
  // bit looks like an 8-bit layout.
  switch (item[kOptionsAt]) {
    case kOptions8Bit:
    case kOptions16Bit:
    case kOptionsRich8Bit:
    case kOptionsRich16Bit:
      return item;
    default:
      refusal = xls_messages::kSSTUnhandledStringType;
      return nullptr;
  }
}

const std::uint8_t* TXLSSharedStrings::checkedItem(int index) const {
  const char* refusal = nullptr;
  const std::uint8_t* item = findItem(index, refusal);
  // findItem sets refusal whenever it returns null, so the message here is never a null pointer.
  if (!item) throw EXLSReadError(refusal);
  return item;
}

// The view points into the item's own block. Appending further items moves only the owning
// pointers, so a view outlives that, but not deleteString on its item or Clear.
TXLSSharedStrings::ItemView TXLSSharedStrings::viewOf(const std::uint8_t* item) {
  ItemView view;
  view.Options = item[kOptionsAt];
  view.Len = load<std::uint16_t>(item + kLenAt);
  view.Chars = item + (isRich(item) ? kRichHead : kPlainHead);
  return view;
}

TXLSSharedStrings::ItemView TXLSSharedStrings::Item(int Index) const {
  return viewOf(checkedItem(Index));
}

bool TXLSSharedStrings::tryItem(int Index, ItemView& view) const noexcept {
  const char* refusal = nullptr;
  const std::uint8_t* item = findItem(Index, refusal);
  if (!item) return false;
  view = viewOf(item);
  return true;
}

int TXLSSharedStrings::appendItem(ItemPtr item) {
  // The size has to be taken before the move, which leaves item null.
  itemHeapBytes_ += heapSize(itemSize(item.get()));
  FSST.push_back(std::move(item));
  // Keeps refCounts_ the same length as FSST; the counting code indexes it with slot numbers and
  // no check of its own.
  refCounts_.push_back(0);
  ++generation_;
  return TotalCount() - 1;
}

int TXLSSharedStrings::placeItem(ItemPtr item) {
  if (FFreeCount > 0) {
    --FFreeCount;
    // A linear search that picks the lowest emptied slot; it runs only while FFreeCount says there
    // is one.
    auto slot = std::find(FSST.begin(), FSST.end(), nullptr);
    if (slot != FSST.end()) {
      itemHeapBytes_ += heapSize(itemSize(item.get()));
      *slot = std::move(item);
      // deleteString leaves the old count in place, so the new item must not inherit it.
      refCounts_[static_cast<std::size_t>(slot - FSST.begin())] = 0;
      ++generation_;
      return static_cast<int>(slot - FSST.begin());
    }
  }
  return appendItem(std::move(item));
}

int TXLSSharedStrings::AddString(std::u16string_view AText) {
  if (!hashBuilt_) buildHash();
  std::u16string escaped;
  if (!isExcel97_) {
    escaped = escapeText(AText);
    AText = escaped;
  }
  // Cut after escaping, which can lengthen the text, and before hashing, so the lookup compares
  // exactly what makeItem would store.
  if (AText.size() > kMaxItemLength) AText = AText.substr(0, kMaxItemLength);
  const std::size_t hash = hashText(AText);
  const int found = hashFind(AText, hash);
  if (found >= 0) return found;
  const int index = placeItem(makeItem(AText, false, compressStrings_, {}));
  // Neither placeItem nor appendItem touches the hash; without this call a later equal text would
  // not find the item.
  hashInsert(index);
  return index;
}

// Equal texts get separate slots, so indices follow the order of the calls. The hash is not told
// of the item; only a later build can pick it up.
int TXLSSharedStrings::FileAddString(std::u16string_view AText) {
  return appendItem(makeItem(AText, false, compressStrings_, {}));
}

int TXLSSharedStrings::AddRawString(std::span<const std::uint8_t> AData) {
  // Counts the kept bytes first so that the block is allocated once at its exact size. Bytes 65,
  // 13, 10, 66 give a length of 3: the 13 is dropped, the 10 stays.
  const std::size_t kept = std::min<std::size_t>(
      kMaxItemLength,
      std::count_if(AData.begin(), AData.end(), [](std::uint8_t b) { return b >= 32 || b == 10; }));
  auto* raw = static_cast<std::uint8_t*>(std::malloc(kPlainHead + kept));
  if (!raw) throw std::bad_alloc();
  ItemPtr item(raw);
  put<std::uint16_t>(raw + kLenAt, static_cast<std::uint16_t>(kept));
  raw[kOptionsAt] = kOptions8Bit;
  std::size_t n = 0;
  for (std::uint8_t b : AData) {
    // Ends the copy at the length limit, where more acceptable bytes may still follow that the
    // block has no room for.
    if (n == kept) break;
    if (b >= 32 || b == 10) raw[kPlainHead + n++] = b;
  }
  return appendItem(std::move(item));
}

int TXLSSharedStrings::AddRawString(std::span<const char16_t> AData) {
  std::u16string text;
  text.reserve(AData.size());
  for (char16_t c : AData) {
    if (c >= 32 || c == 10 || c == 13) text.push_back(c);
  }
  // Always a 16-bit item, as the data came.
  return appendItem(makeItem(text, false, false, {}));
}

int TXLSSharedStrings::AddFormattedString(std::u16string_view AText,
                                          std::span<const TXLSFontRun> AFontRuns) {
  return appendItem(makeItem(AText, true, compressStrings_, AFontRuns));
}

std::u16string TXLSSharedStrings::GetItemText(int Index) const {
  const ItemView view = Item(Index);
  std::u16string text(static_cast<std::size_t>(view.Len), u'\0');
  if (view.is8Bit()) {
    // Each byte widens directly to a code unit, the reverse of the narrowing in makeItem.
    for (int i = 0; i < view.Len; ++i) text[static_cast<std::size_t>(i)] = view.Chars[i];
  } else {
    std::memcpy(text.data(), view.Chars, text.size() * 2);
  }
  return text;
}

std::vector<TXLSFontRun> TXLSSharedStrings::getItemRuns(int Index) const {
  const std::uint8_t* item = checkedItem(Index);
  std::vector<TXLSFontRun> runs;
  if (!isRich(item)) return runs;
  const std::size_t len = load<std::uint16_t>(item + kLenAt);
  const std::size_t count = load<std::uint16_t>(item + kPlainHead);
  // Runs start right after the characters: with three 16-bit characters, at 5 + 3 * 2 = 11.
  const std::uint8_t* r = item + kRichHead + len * ((item[kOptionsAt] & 1) ? 2 : 1);
  runs.reserve(count);
  for (std::size_t i = 0; i < count; ++i, r += kRunSize) {
    runs.push_back({load<std::int32_t>(r), load<std::int32_t>(r + 4)});
  }
  return runs;
}

// Const because RefCount needs it, hence the mutable members. Queued indices need no check here:
// addReference tests them, the slot array shrinks only in Clear, and Clear drops the queue.
void TXLSSharedStrings::applyPendingRefs() const {
  const int n = pendingRefCount_;
  pendingRefCount_ = 0;
  // A separate pass requests all the counters before the first is changed, so that their memory
  // loads overlap instead of being waited for one by one.
  for (int i = 0; i < n; ++i)
    __builtin_prefetch(&refCounts_[static_cast<std::size_t>(pendingRefs_[i])], 1);
  for (int i = 0; i < n; ++i) {
    std::int32_t& count = refCounts_[static_cast<std::size_t>(pendingRefs_[i])];
    // Stops at the maximum, since signed overflow would be undefined behaviour.
    if (count < INT32_MAX) ++count;
  }
}

int TXLSSharedStrings::UsesString(int AIndex) {
  // Without emptied slots every index below TotalCount holds a valid item: the
  // bounds test is the whole check, and the item's memory is not touched.
  if (FFreeCount > 0 || AIndex < 0 || AIndex >= TotalCount()) checkedItem(AIndex);
  // Queued references to this item must be counted first, or the returned number would be too low.
  applyPendingRefs();
  std::int32_t& count = refCounts_[static_cast<std::size_t>(AIndex)];
  if (count < INT32_MAX) ++count;
  return count;
}

int TXLSSharedStrings::RefCount(int AIndex) const {
  checkedItem(AIndex);
  applyPendingRefs();
  return refCounts_[static_cast<std::size_t>(AIndex)];
}

void TXLSSharedStrings::deleteString(int AIndex) {
  checkedItem(AIndex);
  applyPendingRefs();  // before the slot can take another item
  // Subtracts what was added when the item was stored, and so must read the item before reset
  // frees it.
  itemHeapBytes_ -= heapSize(itemSize(FSST[static_cast<std::size_t>(AIndex)].get()));
  FSST[static_cast<std::size_t>(AIndex)].reset();
  // The slot stays in FSST, so other indices keep their meaning. A nonzero count also makes
  // UsesString and addReference run the full item check.
  ++FFreeCount;
  ++generation_;
  // The hash may point at the emptied slot: rebuild it on the next AddString.
  hashBuilt_ = false;
  // Drops any limit left by AfterRead: the next build covers all slots.
  hashLimit_ = -1;
}

void TXLSSharedStrings::AfterRead() {
  // Built when AddString first needs it, over the items there are now: a loaded
  // workbook that no one adds to never pays for it.
  hash_.clear();
  hash_.shrink_to_fit();
  hashUsed_ = 0;
  hashBuilt_ = false;
  // Fixes the range of the next build. With 100 items now, one appended at index 100 before the
  // first AddString is left out of the hash.
  hashLimit_ = TotalCount();
}

void TXLSSharedStrings::Clear() {
  itemHeapBytes_ = 0;
  FSST.clear();
  FSST.shrink_to_fit();
  refCounts_.clear();
  refCounts_.shrink_to_fit();
  // Queued indices refer to counters that no longer exist, so they are discarded, not applied.
  pendingRefCount_ = 0;
  FFreeCount = 0;
  hash_.clear();
  hash_.shrink_to_fit();
  hashUsed_ = 0;
  hashBuilt_ = false;
  hashLimit_ = -1;
  // Increased rather than reset to zero, so a cache filled before the clear sees a different
  // number.
  ++generation_;
}

std::size_t TXLSSharedStrings::hashText(std::u16string_view text) {
  std::size_t h = kFnvOffset;
  for (char16_t c : text) h = (h ^ c) * kFnvPrime;
  return h;
}

// Must give the same value as hashText on the item's text: lookups hash the text, insertions hash
// the item.
std::size_t TXLSSharedStrings::hashItem(const std::uint8_t* item) {
  const std::uint8_t options = item[kOptionsAt];
  const int len = load<std::uint16_t>(item + kLenAt);
  const std::uint8_t* chars = item + ((options & 8) ? kRichHead : kPlainHead);
  std::size_t h = kFnvOffset;
  if (options & 1) {
    for (int i = 0; i < len; ++i) h = (h ^ load<std::uint16_t>(chars + 2 * i)) * kFnvPrime;
  } else {
    for (int i = 0; i < len; ++i) h = (h ^ chars[i]) * kFnvPrime;
  }
  return h;
}

bool TXLSSharedStrings::itemEquals(const std::uint8_t* item, std::u16string_view text) {
  // Equal lengths are what keep the comparisons below inside both buffers.
  if (!item || load<std::uint16_t>(item + kLenAt) != text.size()) return false;
  const std::uint8_t options = item[kOptionsAt];
  const std::uint8_t* chars = item + ((options & 8) ? kRichHead : kPlainHead);
  if (options & 1) return std::memcmp(chars, text.data(), text.size() * 2) == 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (chars[i] != text[i]) return false;
  }
  return true;
}

int TXLSSharedStrings::hashFind(std::u16string_view text, std::size_t hash) const {
  if (hash_.empty()) return -1;
  // The table size is a power of two, so the mask replaces a modulo and wraps the probe: in 1024
  // places, 1023 is followed by 0.
  const std::size_t mask = hash_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::int32_t index = hash_[i];
    // A free place ends the search. One always exists because hashInsert keeps the table at most
    // half full, and entries are never removed singly, so no chain is broken.
    if (index < 0) return -1;
    if (itemEquals(FSST[static_cast<std::size_t>(index)].get(), text)) return index;
  }
}

// Does not look for an equal text; callers run hashFind first.
void TXLSSharedStrings::hashInsert(int index) {
  // Keep the table at most half full so probe chains stay short.
  if ((hashUsed_ + 1) * 2 > hash_.size()) {
    std::vector<std::int32_t> old = std::move(hash_);
    // Growth from 1024 happens at the 513th entry, as 513 * 2 exceeds 1024. The old entries then
    // fill a quarter of the doubled table, so the nested calls do not grow it again.
    hash_.assign(std::max<std::size_t>(1024, old.size() * 2), -1);
    hashUsed_ = 0;
    for (std::int32_t i : old) {
      if (i >= 0) hashInsert(i);
    }
  }
  const std::size_t mask = hash_.size() - 1;
  std::size_t i = hashItem(FSST[static_cast<std::size_t>(index)].get()) & mask;
  while (hash_[i] >= 0) i = (i + 1) & mask;
  hash_[i] = index;
  ++hashUsed_;
}

void TXLSSharedStrings::buildHash() {
  const int limit = hashLimit_ >= 0 ? std::min(hashLimit_, TotalCount()) : TotalCount();
  // The limit serves one build; later ones cover the whole table unless AfterRead sets it anew.
  hashLimit_ = -1;
  hash_.clear();
  hashUsed_ = 0;
  std::size_t plain = 0;
  for (int i = 0; i < limit; ++i) {
    const std::uint8_t* item = FSST[static_cast<std::size_t>(i)].get();
    if (item && !isRich(item)) ++plain;
  }
  // Sized so that the inserts below cause no growth: 600 plain items give 1201, rounded up to
  // 2048.
  hash_.assign(std::max<std::size_t>(1024, std::bit_ceil(plain * 2 + 1)), -1);
  std::u16string text;
  for (int i = 0; i < limit; ++i) {
    const std::uint8_t* item = FSST[static_cast<std::size_t>(i)].get();
    // Rich items stay out, so AddString cannot answer a plain text with an item that carries font
    // runs.
    if (!item || isRich(item)) continue;
    // Equal texts keep the lowest index.
    text = GetItemText(i);
    if (hashFind(text, hashText(text)) < 0) hashInsert(i);
  }
  hashBuilt_ = true;
}

// Uses the running total and visits no item, unlike memoryUsed, which walks the table and adds
// exact item sizes without the allocator's rounding.
std::size_t TXLSSharedStrings::heapBytes() const {
  return itemHeapBytes_ + FSST.capacity() * sizeof(ItemPtr) +
         refCounts_.capacity() * sizeof(std::int32_t) + hash_.capacity() * sizeof(std::int32_t);
}

std::size_t TXLSSharedStrings::memoryUsed() const {
  std::size_t bytes = FSST.capacity() * sizeof(ItemPtr) +
                      refCounts_.capacity() * sizeof(std::int32_t) +
                      hash_.capacity() * sizeof(std::int32_t);
  for (const ItemPtr& item : FSST) {
    // Emptied slots hold no block and add only their place in the arrays.
    if (item) bytes += itemSize(item.get());
  }
  return bytes;
}

}  // namespace lorvane
