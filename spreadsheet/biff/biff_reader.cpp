#include "spreadsheet/biff/biff_reader.h"

#include <cstring>

#include "platform/byte_cursor.h"
#include "platform/compound_file.h"
#include "spreadsheet/biff/biff_early.h"
#include "spreadsheet/biff/biff_messages.h"
#include "spreadsheet/biff/biff_walker.h"
#include "spreadsheet/biff/xls_stream.h"
#include "spreadsheet/read_error.h"

namespace lorvane {

namespace {

// A workbook stream is held in memory while it is walked; real ones stay far below.
constexpr std::uint64_t kMaxWorkbookStream = 1ull << 30;

TExcelVersion walkStream(StreamBuffer buffer, TExcelVersion version, TXLSWorkbook& workbook,
                         const BiffReadOptions& options) {
  // An Excel 2.x or 3.0 stream, or an Excel 4.0 workbook with its bundled sheets; a
  // lone Excel 4.0 worksheet goes through the walk below.
  std::span<const std::uint8_t> bytes(buffer.data(), buffer.size());
  if (isEarlyBiffStream(bytes)) {
    ByteCursor head(bytes);
    if (head.u16At(0) != 0x0409 || head.u16At(6) == 0x0100)
      return loadEarlyBiffStream(bytes, workbook);
  }
  TXLSStream source(std::move(buffer));
  TBIFFWalker walker(source, version, workbook.FManager, options);
  return walker.LoadFromStream();
}

}  // namespace

TExcelVersion loadBiffWorkbook(const std::string& path, TXLSWorkbook& workbook,
                               const BiffReadOptions& options) {
  CompoundFile file = CompoundFile::openFile(path);
  return loadBiffWorkbook(file, workbook, options);
}

TExcelVersion loadBiffWorkbook(const CompoundFile& file, TXLSWorkbook& workbook,
                               const BiffReadOptions& options) {
  struct Candidate {
    const char* name;
    TExcelVersion version;
  };
  // In this order of preference: a file may hold both a BIFF8 and a BIFF5 stream.
  static constexpr Candidate kStreams[] = {
      {"Workbook", xvExcel97}, {"Book", xvExcel50}, {"EncryptionInfo", xvOffice2007Encrypted}};
  for (const Candidate& c : kStreams) {
    std::optional<CompoundFileEntry> entry = file.find(c.name);
    if (!entry || entry->kind != CompoundFileEntry::Kind::kStream) continue;
    // An encrypted Excel 2007+ package holds no BIFF records to walk.
    if (c.version == xvOffice2007Encrypted)
      throw EXLSReadError(biff_messages::kEncryptedPackage, FailureKind::kEncrypted);
    StreamBuffer buffer;
    file.readStreamInto(
        *entry,
        [&buffer](std::size_t size) {
          buffer = StreamBuffer(size);
          return buffer.data();
        },
        kMaxWorkbookStream);
    return walkStream(std::move(buffer), c.version, workbook, options);
  }
  throw EXLSReadError(biff_messages::kNotExcelWorkbook);
}

TExcelVersion loadBiffStream(std::vector<std::uint8_t> stream, TExcelVersion version,
                             TXLSWorkbook& workbook, const BiffReadOptions& options) {
  StreamBuffer buffer(stream.size());
  if (!stream.empty()) std::memcpy(buffer.data(), stream.data(), stream.size());
  return walkStream(std::move(buffer), version, workbook, options);
}

}  // namespace lorvane
