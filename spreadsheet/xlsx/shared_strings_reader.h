// The reader of the shared-string part (sst): every si item, plain or rich, appended
// to the workbook's shared string table in order.
//
// Threading: on the loading thread.
#pragma once

#include "package/byte_stream.h"
#include "spreadsheet/shared_strings.h"
#include "spreadsheet/xlsx/part_reading.h"

namespace lorvane::xlsx {

// Reads the part into sst; the budget is checked after every string.
void readSharedStringsPart(InputStream& part, TXLSSharedStrings& sst, const MemoryBudget& budget);

}  // namespace lorvane::xlsx
