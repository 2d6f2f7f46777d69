/*
 * Finds which open area holds a cell, using one of two stores, at most one of them filled.
 * Disjoint columns allow a map with a single candidate per lookup; the first overlap makes
 * addOverlapping move everything to a list. Once passRow has emptied that list, add uses the map
 * again.
 */
#include "spreadsheet/xlsx/array_areas.h"

#include <algorithm>
#include <climits>

#include "package/package_messages.h"
#include "spreadsheet/read_error.h"
#include "spreadsheet/xlsx/xlsx_messages.h"

namespace lorvane {

void ArrayAreas::add(const Area& area, int masterCol, int masterRow, bool dataTable) {
  Entry entry{area, masterCol, masterRow, dataTable, next_++};
  if (!overlapping_.empty()) return addOverlapping(entry);

  // The one area that may reach the new one's first column from the left, and the
  // first area that starts to the right of that column.
  auto after = byColumn_.upper_bound(area.col1);
  // Stored areas share no column, so just the nearest one starting at or before col1 can reach it.
  // With areas on columns 0-2 and 5-8, a new one at 7 is compared with 5-8.
  if (after != byColumn_.begin()) {
    const Entry& before = std::prev(after)->second;
    if (before.area.col2 >= area.col1) {
      if (before.area.contains(area)) return;
      return addOverlapping(entry);
    }
  }
  if (after != byColumn_.end() && after->first <= area.col2) return addOverlapping(entry);
  byColumn_.emplace(area.col1, entry);
  ends_.emplace(area.row2, area.col1);
}

// From here on every area is kept in registration order.
void ArrayAreas::addOverlapping(Entry entry) {
  if (overlapping_.empty()) {
    for (auto& [col, e] : byColumn_) overlapping_.push_back(e);
    // The map yields areas by column, but find returns the first match, so registration order has
    // to be restored.
    std::sort(overlapping_.begin(), overlapping_.end(),
              [](const Entry& a, const Entry& b) { return a.order < b.order; });
    byColumn_.clear();
    // Left in place, old ends would make passRow erase later map entries with the same first
    // column.
    ends_ = {};
    firstEnd_ = INT_MAX;
    for (const Entry& e : overlapping_) firstEnd_ = std::min(firstEnd_, e.area.row2);
  }
  for (const Entry& e : overlapping_) {
    if (e.area.contains(entry.area)) return;
  }
  // Areas inside an earlier one have returned by now and take no slot; the 1024th is kept, the
  // 1025th throws.
  if (overlapping_.size() >= kMaxOverlapping) {
    throw EXLSReadError(
        formatMessage(xlsx_messages::kTooManyArrayAreas, static_cast<long long>(kMaxOverlapping)),
        FailureKind::kTooLarge);
  }
  firstEnd_ = std::min(firstEnd_, entry.area.row2);
  overlapping_.push_back(entry);
}

const ArrayAreas::Entry* ArrayAreas::find(int col, int row) const {
  if (!overlapping_.empty()) {
    for (const Entry& e : overlapping_) {
      if (e.area.contains(col, row)) return &e;
    }
    return nullptr;
  }
  auto after = byColumn_.upper_bound(col);
  if (after == byColumn_.begin()) return nullptr;
  const Entry& e = std::prev(after)->second;
  return e.area.contains(col, row) ? &e : nullptr;
}

void ArrayAreas::passRow(int row) {
  // Strictly less: an area whose last row is 9 survives passRow(9) and goes at passRow(10).
  while (!ends_.empty() && ends_.top().first < row) {
    byColumn_.erase(ends_.top().second);
    ends_.pop();
  }
  if (!overlapping_.empty() && firstEnd_ < row) {
    std::erase_if(overlapping_, [&](const Entry& e) { return e.area.row2 < row; });
    firstEnd_ = INT_MAX;
    for (const Entry& e : overlapping_) firstEnd_ = std::min(firstEnd_, e.area.row2);
  }
}

}  // namespace lorvane
