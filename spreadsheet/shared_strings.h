// The workbook's shared string table: every string cell holds only an index into
// it. Items are deduplicated through a text hash (for AddString) and kept as
// 8-bit characters when every code unit fits in a byte.
//
// Threading: one table per workbook, built and read by one thread; nothing here
// is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lorvane {

// A rich-text run: from character Index (0-based) on, the text uses font Font.
struct TXLSFontRun {
  int Index = 0;
  int Font = 0;
  friend bool operator==(const TXLSFontRun&, const TXLSFontRun&) = default;
};

class TXLSSharedStrings {
 public:
  // Item layouts (the Options byte of an item).
  static constexpr std::uint8_t kOptions8Bit = 0;
  static constexpr std::uint8_t kOptions16Bit = 1;
  static constexpr std::uint8_t kOptionsRich8Bit = 8;
  static constexpr std::uint8_t kOptionsRich16Bit = 9;
  // An item holds at most this many code units (its length is a 16-bit count);
  // longer input is cut there.
  static constexpr std::size_t kMaxItemLength = 0xFFFF;

  TXLSSharedStrings();
  ~TXLSSharedStrings();
  TXLSSharedStrings(const TXLSSharedStrings&) = delete;
  TXLSSharedStrings& operator=(const TXLSSharedStrings&) = delete;

  // Index of an item holding AText, reusing an equal plain item. Unless IsExcel97,
  // "_xHHHH_" sequences are escaped with a leading "_x005F" first.
  int AddString(std::u16string_view AText);
  // Index of a new plain item, appended; no lookup, no escaping.
  int FileAddString(std::u16string_view AText);
  // Index of a new 8-bit item of the bytes >= 32 or == 10 (others are dropped).
  int AddRawString(std::span<const std::uint8_t> AData);
  // Index of a new 16-bit item of the units >= 32 or == 10 or 13 (others dropped).
  int AddRawString(std::span<const char16_t> AData);
  // Index of a new rich item with the runs in the given order.
  int AddFormattedString(std::u16string_view AText, std::span<const TXLSFontRun> AFontRuns);

  // The item's text. EXLSReadError "Index out of range" outside 0..TotalCount-1,
  // "SST String is Nil" for an emptied slot.
  std::u16string GetItemText(int Index) const;
  // A rich item's runs (empty for plain items); same errors as GetItemText.
  std::vector<TXLSFontRun> getItemRuns(int Index) const;
  // One more cell refers to the item: RefCount + 1, which is returned. Same errors
  // as GetItemText; this is the check StoreString relies on.
  int UsesString(int AIndex);
  // UsesString without the answer: the same checks at once, the count itself
  // raised a little later, together with others (a sheet refers to its strings in
  // no particular order, and the counts of many items fetched together cost far
  // less than one at a time). Every reading of the counts sees it.
  void addReference(int AIndex) {
    if (FFreeCount > 0 || AIndex < 0 || AIndex >= TotalCount()) checkedItem(AIndex);
    pendingRefs_[pendingRefCount_++] = AIndex;
    if (pendingRefCount_ == kPendingRefs) applyPendingRefs();
  }
  int RefCount(int AIndex) const;
  // Empties a slot (its index may be reused by AddString). No reader calls this;
  // it exists so that emptied slots are a reachable, tested state.
  void deleteString(int AIndex);

  // Rebuilds the text hash over the plain items (when AddString first needs it,
  // over the items there are at this call).
  void AfterRead();
  // Frees all items; the hash is rebuilt by the next AddString.
  void Clear();

  int TotalCount() const { return static_cast<int>(FSST.size()); }
  int freeCount() const { return FFreeCount; }
  bool CompressStrings() const { return compressStrings_; }
  void setCompressStrings(bool value) { compressStrings_ = value; }
  // True while the workbook comes from a BIFF file; changes AddString's escaping.
  bool IsExcel97() const { return isExcel97_; }
  void setIsExcel97(bool value) { isExcel97_ = value; }

  // Read-only view of one item's characters, for the scan (no copy).
  struct ItemView {
    std::uint8_t Options = 0;             // one of the kOptions* layouts
    int Len = 0;                          // code units
    const std::uint8_t* Chars = nullptr;  // Len bytes (8-bit) or Len little-endian units
    bool is8Bit() const { return (Options & 1) == 0; }
    char16_t at(int i) const {
      return is8Bit() ? char16_t(Chars[i])
                      : char16_t(Chars[2 * i] | (unsigned(Chars[2 * i + 1]) << 8));
    }
  };
  // Same errors as GetItemText.
  ItemView Item(int Index) const;
  // Item without the errors: false (view untouched) for an index or item that
  // Item would refuse.
  bool tryItem(int Index, ItemView& view) const noexcept;

  // Bumped by every change to the items, so a cache keyed on item text can tell
  // when it went stale.
  std::uint64_t Generation() const { return generation_; }
  // Bytes held by the items, the slot array and the hash.
  std::size_t memoryUsed() const;
  // What the table takes from the heap, the allocator's own share of each item
  // included; kept up to date as items come and go, so asking costs nothing (a reader
  // that bounds the table asks after every string).
  std::size_t heapBytes() const;

 private:
  struct Deleter {
    void operator()(std::uint8_t* p) const;
  };
  using ItemPtr = std::unique_ptr<std::uint8_t, Deleter>;

  static ItemPtr makeItem(std::u16string_view text, bool rich, bool compress,
                          std::span<const TXLSFontRun> runs);
  const std::uint8_t* findItem(int index, const char*& refusal) const noexcept;
  const std::uint8_t* checkedItem(int index) const;
  static ItemView viewOf(const std::uint8_t* item);
  int appendItem(ItemPtr item);
  int placeItem(ItemPtr item);  // reuses an emptied slot when one is counted
  void buildHash();
  void hashInsert(int index);
  int hashFind(std::u16string_view text, std::size_t hash) const;
  static std::size_t hashText(std::u16string_view text);
  static std::size_t hashItem(const std::uint8_t* item);
  static bool itemEquals(const std::uint8_t* item, std::u16string_view text);
  static bool isRich(const std::uint8_t* item);

  void applyPendingRefs() const;

  std::vector<ItemPtr> FSST;
  // One per slot of FSST, with the references addReference has not counted yet.
  mutable std::vector<std::int32_t> refCounts_;
  static constexpr int kPendingRefs = 256;
  mutable std::int32_t pendingRefs_[kPendingRefs];
  mutable int pendingRefCount_ = 0;
  int FFreeCount = 0;
  bool compressStrings_ = true;
  bool isExcel97_ = false;
  // Open-addressing hash of slot indices (-1 = free); keys are the items' texts,
  // so the table costs 4 bytes a slot instead of a copy of every string.
  std::vector<std::int32_t> hash_;
  std::size_t hashUsed_ = 0;
  bool hashBuilt_ = false;
  int hashLimit_ = -1;  // items the next build covers (AfterRead's count), -1 all
  std::uint64_t generation_ = 0;
  std::size_t itemHeapBytes_ = 0;  // heap taken by the items themselves (see heapBytes)
};

}  // namespace lorvane
