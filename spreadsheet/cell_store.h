// The compact cell store of one worksheet.
//
// Rows live in 256-row blocks; each block is one exactly-sized allocation that
// holds the row vectors of its rows. A row vector is a 12-byte head (16-bit item
// count = one past the highest column, 32-bit offset of its last run, 6-byte row
// header) followed by runs. A run covers 1..127 columns: either a gap (count byte
// with bit 7 set) or up to 127 cells sharing one storage code ("XLate") whose
// values follow back to back. Numbers are compacted to 1, 2, 4 or 8 bytes and
// string cells hold only an index into the workbook's shared string table, so a
// dense sheet of small numbers costs a few bytes per cell.
//
// Storing in row order and, within a row, in column order appends to the last
// run (the fast path); storing anywhere else rebuilds that one row.
//
// Threading: one store per worksheet, built and read by one thread; nothing here
// is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/cell_types.h"
#include "spreadsheet/formula_helper.h"

namespace lorvane {

class TXLSSharedStrings;

// Storage codes: the low 5 bits of XLate.
enum : std::uint8_t {
  kXLateBlank = 1,
  kXLateInt8 = 2,
  kXLateInt16 = 3,
  kXLateInt32 = 4,
  kXLateInt32Div100 = 5,
  kXLateInt32Div10000 = 6,
  kXLateSingle = 7,
  kXLateDouble = 8,
  kXLateSST16 = 9,
  kXLateSST32 = 10,
  kXLateBoolean = 11,
  kXLateError = 12,
  kXLateFloatFormula = 20,
  kXLateStringFormula = 21,
  kXLateBooleanFormula = 22,
  kXLateErrorFormula = 23,
};
inline constexpr std::uint8_t kXLateKindMask = 0x1F;
inline constexpr std::uint8_t kXLateStyleFlag = 0x40;  // a 16-bit style index precedes the value
inline constexpr std::uint8_t kXLateSizedFlag = 0x80;  // 16-bit size, then that many bytes

// One 256-row block. Memory holds the row vectors of the block's rows in its
// first MemSize bytes and is absent while the block is empty. Memory is exactly
// MemSize bytes long except in the block the store is currently writing, which
// grows geometrically (capacity bytes) so that appending cell after cell does not
// reallocate each time; it is cut back to MemSize as soon as the store writes to
// another block, or on trim().
struct TXLSCellBlock {
  std::int32_t MemSize = 0;
  std::int32_t capacity = 0;  // bytes allocated (see above)
  std::uint8_t* Memory = nullptr;
  // Offset of each row's vector in Memory, -1 for a row without one. Allocated
  // with Memory, so a sheet with one far-away row costs little for the blocks
  // before it.
  std::unique_ptr<std::int32_t[]> VectorsOffs;
};

// One run of a row, as handed out by RowRunReader.
struct CellRun {
  int firstCol = 0;        // column of the run's first position
  int count = 0;           // columns covered (1..127)
  bool empty = true;       // a gap without cells
  std::uint8_t xlate = 0;  // the storage code (XLate) shared by the run's cells
  // First value (style index first when xlate has kXLateStyleFlag). For a sized
  // item: its bytes after the 16-bit size.
  const std::uint8_t* data = nullptr;
  int stride = 0;  // bytes from one value to the next in the run
  // The cell at column firstCol + i (0 <= i < count) of a non-empty run.
  TXLSCellItem cell(int i) const { return {xlate, data + static_cast<std::ptrdiff_t>(i) * stride}; }
};

// Walks the runs of one row in column order. Valid until the store changes.
class RowRunReader {
 public:
  RowRunReader() = default;
  // False at the end of the row. EXLSReadError "Invalid XLate code" on a storage
  // code the store does not know.
  bool next(CellRun& run);

 private:
  friend class TXLSCellStore;
  const std::uint8_t* pos_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  int col_ = 0;
};

class TXLSCellStore {
 public:
  static constexpr int kRowsPerBlock = 256;
  static constexpr int kRowHeadSize = 12;  // item count, last-run offset, row header
  static constexpr int kMaxRunCount = 127;
  static constexpr TXLSRowHeader kDefaultRowHeader{};

  // sst: the workbook's shared string table, which must outlive the store.
  explicit TXLSCellStore(TXLSSharedStrings& sst);
  ~TXLSCellStore();
  TXLSCellStore(const TXLSCellStore&) = delete;
  TXLSCellStore& operator=(const TXLSCellStore&) = delete;

  // Every store operation puts one cell at (ACol, ARow), replacing a cell there.
  // AStyle is a format index: 0 = none; values outside 1..65535 are kept as none.
  // A position outside the sheet (column 0..16383, row 0..1048575) stores nothing.
  void StoreBlank(int ACol, int ARow, int AStyle, bool AAcceptDefStyle = false);
  void StoreBoolean(int ACol, int ARow, int AStyle, bool AValue);
  // Compacts the number; the value read back is the one the compaction decided.
  void StoreFloat(int ACol, int ARow, int AStyle, double AValue);
  void StoreError(int ACol, int ARow, int AStyle, TXLSCellError AValue);
  // A cell referring to shared string AValue, whose RefCount goes up by one.
  // EXLSReadError "Index out of range" for an index outside the table,
  // "SST String is Nil" for an emptied slot; nothing is stored then.
  void StoreString(int ACol, int ARow, int AStyle, int AValue);
  // AddString(AValue) on the shared string table, then the form above.
  void StoreString(int ACol, int ARow, int AStyle, std::u16string_view AValue);
  // The formula cell described by formulaHelper(), at its Col and Row.
  // EXLSReadError "Invalid formula cell type" unless CellType is a formula kind.
  void StoreFormula();
  TXLSFormulaHelper& formulaHelper() { return FFormulaHelper; }

  // The row's header; a row without one is created empty (it then counts in the
  // dimension's rows, though it has no cells). Rows outside the sheet: ignored.
  void setRowHeader(int ARow, const TXLSRowHeader& AHeader);
  bool getRowHeader(int ARow, TXLSRowHeader& AHeader) const;

  // True and the cell when one is stored at (ACol, ARow).
  bool FindCell(int ACol, int ARow, TXLSCellItem& ACell) const;

  // Reading a found cell. Each getter answers for a cell of its kind; a cell of
  // another kind gives the zero value (false, 0, errUnknown, empty text, -1).
  // An unknown storage code raises "Invalid XLate code".
  static TXLSCellType CellType(const TXLSCellItem& ACell);
  static int getStyle(const TXLSCellItem& ACell);
  static bool GetBoolean(const TXLSCellItem& ACell);
  static TXLSCellError GetError(const TXLSCellItem& ACell);
  static double GetFloat(const TXLSCellItem& ACell);
  std::u16string GetString(const TXLSCellItem& ACell) const;  // the shared string's text
  static int GetStringSST(const TXLSCellItem& ACell);         // its index, -1 for other kinds
  static double GetFormulaValFloat(const TXLSCellItem& ACell);
  static std::u16string GetFormulaValString(const TXLSCellItem& ACell);
  static bool GetFormulaValBoolean(const TXLSCellItem& ACell);
  static TXLSCellError GetFormulaValError(const TXLSCellItem& ACell);
  static TXLSCellFormulaType getFormulaType(const TXLSCellItem& ACell);

  // Recomputes the dimension from the stored rows and cells; true when it had to
  // be reset to zeros (rows but no cells, or a bound out of range).
  bool CalcDimensions();
  const TXLSCellArea& Dimension() const { return FDimension; }
  void setDimension(const TXLSCellArea& area) { FDimension = area; }

  // Drops every block; the dimension becomes the empty dimension.
  void Clear();
  // Gives back the spare room of the block being written (see TXLSCellBlock).
  void trim();

  // Walking the stored rows without probing every position.
  // The first row >= AFromRow that has a row vector, or -1.
  int nextRow(int AFromRow) const;
  // The runs of ARow; false when the row has no vector.
  bool rowRuns(int ARow, RowRunReader& AReader) const;
  // The row's item count (one past its highest column), -1 without a vector.
  int rowItemCount(int ARow) const;

  // Bytes held by the store: block records plus every block's memory (spare
  // room included).
  std::size_t memoryUsed() const;
  int blockCount() const { return static_cast<int>(blocks_.size()); }
  const TXLSCellBlock& block(int index) const { return blocks_[static_cast<std::size_t>(index)]; }
  TXLSSharedStrings& sharedStrings() const { return FSST; }

  // Bytes of one value of a storage code without its style index; -1 for sized
  // items, EXLSReadError "Invalid XLate code" for an unknown code.
  static int valueSize(std::uint8_t xlate);

 private:
  struct PendingCell;  // a value to store, in its encoded form
  void storeCell(int col, int row, const PendingCell& cell);
  std::uint8_t* rowVector(int row, bool create);
  void appendToRow(TXLSCellBlock& block, int slot, int col, const PendingCell& cell);
  void rebuildRow(TXLSCellBlock& block, int slot, int col, const PendingCell& cell);
  void resizeRow(TXLSCellBlock& block, int slot, std::size_t oldSize, std::size_t newSize);
  std::uint8_t* growRow(TXLSCellBlock& block, int slot, std::size_t oldSize, std::size_t newSize);
  void reserveBlock(TXLSCellBlock& block, std::size_t bytes);
  void trimBlock(TXLSCellBlock& block);
  static std::size_t rowSize(const std::uint8_t* vector);

  TXLSSharedStrings& FSST;
  std::vector<TXLSCellBlock> blocks_;
  std::size_t growingBlock_ = SIZE_MAX;  // the block that may hold spare room
  std::size_t blockSizeHint_ = 0;        // size of the block trimmed last
  TXLSCellArea FDimension;
  TXLSFormulaHelper FFormulaHelper;
  std::vector<std::uint8_t> formulaBytes_;  // StoreFormula's encoding buffer
};

}  // namespace lorvane
