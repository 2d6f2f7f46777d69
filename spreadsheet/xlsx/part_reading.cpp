/*
 * Stops a load once the workbook model outgrows its memory limit.
 */
#include "spreadsheet/xlsx/part_reading.h"

#include "package/package_messages.h"
#include "spreadsheet/read_error.h"
#include "spreadsheet/xlsx/xlsx_messages.h"

namespace lorvane::xlsx {

void MemoryBudget::check(const TXLSSharedStrings& sst, std::uint64_t current) const {
  // A total equal to limit still passes.
  if (sst.heapBytes() + finishedSheets + current > limit) {
    // The shift turns bytes into MiB: 67108864 becomes 64.
    throw EXLSReadError(
        formatMessage(xlsx_messages::kWorkbookTooLarge, static_cast<long long>(limit >> 20)));
  }
}

}  // namespace lorvane::xlsx
