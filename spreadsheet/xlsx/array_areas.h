// The array-formula and data-table areas of the worksheet being read. Each is
// registered at its master cell; a later cell without a formula of its own that lies
// in an area is a member of that area's formula, the area registered first winning
// where areas overlap. An area is dropped once the rows being read have passed its
// last row.
//
// Lookups stay quick for as many areas as a sheet can hold: areas that share no
// column with each other (every sheet a spreadsheet program writes: its open areas
// span the row being read and never overlap) are kept by first column, so that only
// one of them can hold a given column; there are at most as many as columns. An area
// inside one registered earlier adds nothing and is left out. Once areas overlap
// otherwise, all open areas are kept in registration order and searched one by one,
// so their number is bounded (kMaxOverlapping).
//
// Threading: one per worksheet being read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <queue>
#include <utility>
#include <vector>

namespace lorvane {

class ArrayAreas {
 public:
  struct Area {
    int row1 = 0, row2 = 0, col1 = 0, col2 = 0;
    bool contains(int col, int row) const {
      return row >= row1 && row <= row2 && col >= col1 && col <= col2;
    }
    bool contains(const Area& a) const {
      return a.row1 >= row1 && a.row2 <= row2 && a.col1 >= col1 && a.col2 <= col2;
    }
  };
  struct Entry {
    Area area;
    int masterCol = 0, masterRow = 0;
    bool dataTable = false;
    std::uint64_t order = 0;  // registration order
  };
  // Overlapping areas kept at once.
  static constexpr std::size_t kMaxOverlapping = 1024;

  bool empty() const { return byColumn_.empty() && overlapping_.empty(); }
  // Registers an area. EXLSReadError (xlsx_messages::kTooManyArrayAreas) when it
  // would be one more than kMaxOverlapping areas searched one by one.
  void add(const Area& area, int masterCol, int masterRow, bool dataTable);
  // The area registered first that holds the cell; nullptr when none does.
  const Entry* find(int col, int row) const;
  // The rows before row are read: areas that end above it are dropped.
  void passRow(int row);

 private:
  void addOverlapping(Entry entry);

  std::uint64_t next_ = 0;
  // Areas that share no column, by first column; the last rows of all of them.
  std::map<int, Entry> byColumn_;
  std::priority_queue<std::pair<int, int>, std::vector<std::pair<int, int>>,
                      std::greater<std::pair<int, int>>>
      ends_;  // (last row, first column), the first to end on top
  // Every area, in registration order, once two of them shared a column.
  std::vector<Entry> overlapping_;
  int firstEnd_ = 0;  // the lowest last row among overlapping_
};

}  // namespace lorvane
