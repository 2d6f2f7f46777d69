// The BIFF walk: a workbook stream (cells, strings, formulas, encryption records) read
// into the workbook model and scanned. An input that opens with the compound-file
// signature is read as a whole .xls file; otherwise the first byte picks BIFF8 or
// BIFF5 and the rest is the workbook stream itself, so mutations reach the records
// rather than the container.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/workbook_scan.h"
#include "platform/compound_file.h"
#include "spreadsheet/biff/biff_reader.h"
#include "spreadsheet/read_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvane;
  if (size < 1) return 0;
  TXLSWorkbook workbook;
  workbook.Clear(0);
  workbook.FManager.BeforeRead();
  try {
    if (fuzzing::startsWith(data, size, "\xD0\xCF\x11\xE0")) {
      CompoundFile file =
          CompoundFile::openBytes(std::string(reinterpret_cast<const char*>(data), size));
      workbook.FManager.setVersion(loadBiffWorkbook(file, workbook));
    } else {
      TExcelVersion version = (data[0] & 1) ? xvExcel50 : xvExcel97;
      workbook.FManager.setVersion(version);
      workbook.FManager.setVersion(
          loadBiffStream(std::vector<std::uint8_t>(data + 1, data + size), version, workbook));
    }
  } catch (const EXLSReadError&) {
  } catch (const CompoundFileError&) {
  } catch (const std::out_of_range&) {
    // "List index out of bounds": a worksheet without a sheet-list entry.
  }
  // The matcher scans only after a successful load, but the model must stay sound for
  // whatever was read before a failure too.
  fuzzing::finishAndScan(workbook);
  return 0;
}
