// The reader of the workbook part: the sheet list (name, id, visibility and the
// relationship Id of each sheet's part), in workbook order.
//
// Threading: on the loading thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/byte_stream.h"
#include "spreadsheet/workbook.h"

namespace lorvane::xlsx {

// One sheet element of the workbook part.
struct SheetEntry {
  std::u16string name;
  std::int32_t sheetId = 0;
  SheetState state = kSheetVisible;
  std::string rId;
};

// Appends every sheet that names a part; EXLSReadError past kMaxSheets sheets.
void readSheetList(InputStream& part, std::vector<SheetEntry>& entries);

inline constexpr int kMaxSheets = 65535;

}  // namespace lorvane::xlsx
