/*
 * Picks a reader from a file's leading bytes and has it fill this workbook. LoadFromFile tries the
 * compound file, then the early record stream, then the ZIP package, which it hands to
 * LoadFromStream. Each path empties the document with Clear(0), calls BeforeRead on FManager, runs
 * its reader and ends in AfterRead, so a reader that throws leaves AfterRead unrun.
 */
#include "spreadsheet/xls_document.h"

#include <cstring>

#include "spreadsheet/biff/biff_early.h"
#include "spreadsheet/biff/biff_messages.h"
#include "spreadsheet/biff/biff_reader.h"
#include "spreadsheet/read_error.h"
#include "spreadsheet/xlsx/read_xlsx.h"
#include "spreadsheet/xlsx/xlsx_messages.h"

namespace lorvane {

namespace {

bool startsWith(const RandomAccessSource& source, const char* signature, std::size_t n) {
  char head[8];
  // n may not exceed the 8 bytes of head; the longest signature passed is 6. A source shorter than
  // n is no match.
  return source.size() >= n && source.readAt(0, head, n) == n &&
         std::memcmp(head, signature, n) == 0;
}

// Excel 2.x-4.0 files are small; a record stream past this is no real one.
constexpr std::uint64_t kMaxEarlyBiffFile = std::uint64_t{256} << 20;

bool isEarlyBiffFile(const RandomAccessSource& source) {
  std::uint8_t head[8];
  return source.size() >= 8 && source.readAt(0, head, 8) == 8 && isEarlyBiffStream(head);
}

}  // namespace

TXLSDocument::TXLSDocument() {
  Clear(1);
}

bool TXLSDocument::FileHasCompoundSignature(const std::string& AFilename) {
  FileSource file(AFilename);
  return startsWith(file, "\xD0\xCF", 2);
}

TXLSDocument::StreamFormat TXLSDocument::DetectStreamFormat(const RandomAccessSource& AStream) {
  if (startsWith(AStream, "\xD0\xCF\x11\xE0\xA1\xB1", 6)) return kCompoundFileFormat;
  if (startsWith(AStream, "PK\x03\x04", 4)) return kZipPackageFormat;
  if (startsWith(AStream, "{\\rtf", 5)) return kRtfFormat;
  return kUnknownFormat;
}

void TXLSDocument::LoadFromFile(const std::string& AFilename) {
  FManager.Filename = AFilename;
  // Two bytes are enough to choose this branch, whereas DetectStreamFormat wants six before it
  // reports a compound file.
  if (FileHasCompoundSignature(AFilename)) {
    FManager.setVersion(xvExcel97);
    Clear(0);
    FManager.BeforeRead();
    // The version the reader returns replaces the xvExcel97 set before the load.
    FManager.setVersion(loadBiffWorkbook(AFilename, *this));
    AfterRead();
    return;
  }
  FManager.setVersion(xvExcel2007);
  auto source = std::make_shared<FileSource>(AFilename);
  if (DetectStreamFormat(*source) != kZipPackageFormat && isEarlyBiffFile(*source)) {
    loadEarlyBiff(*source);
    return;
  }
  if (DetectStreamFormat(*source) != kZipPackageFormat) {
    throw EXLSReadError(xlsx_messages::kXlsxFileReadError);
  }
  LoadFromStream(std::move(source));
}

void TXLSDocument::LoadFromStream(std::shared_ptr<const RandomAccessSource> AStream) {
  // Checked before Clear(0), so a rejected stream leaves the sheets already loaded in place.
  if (DetectStreamFormat(*AStream) != kZipPackageFormat) {
    throw EXLSReadError(xlsx_messages::kXlsxFileReadError);
  }
  TXLSReadXLSX reader(FManager);
  Clear(0);
  FManager.BeforeRead();
  reader.loadFromSource(std::move(AStream));
  AfterRead();
}

void TXLSDocument::loadEarlyBiff(const RandomAccessSource& source) {
  // Tested before the buffer is allocated: 268,435,456 bytes (256 MiB) still pass, one more
  // throws.
  if (source.size() > kMaxEarlyBiffFile) {
    throw EXLSReadError(std::string(biff_messages::kStreamTooLarge) +
                        std::to_string(source.size()) + " bytes");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(source.size()));
  // A short read trims the buffer, so the parser gets no zero bytes that were not read from the
  // source.
  bytes.resize(source.readAt(0, bytes.data(), bytes.size()));
  FManager.setVersion(xvExcel50);
  Clear(0);
  FManager.BeforeRead();
  FManager.setVersion(loadEarlyBiffStream(bytes, *this));
  AfterRead();
}

void TXLSDocument::AfterRead() {
  TXLSWorkbook::AfterRead();
  FManager.AfterRead();
}

}  // namespace lorvane
