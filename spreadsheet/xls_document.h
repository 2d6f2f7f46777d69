// The single door through which a spreadsheet file enters the reader: the file's
// first bytes, never its extension, choose between the Excel 97-2003 compound-file
// reader and the Excel 2007+ package reader.
//
// Threading: one document per thread, loaded once, scanned, freed.
#pragma once

#include <memory>
#include <string>

#include "platform/random_access_source.h"
#include "spreadsheet/workbook.h"

namespace lorvane {

class TXLSDocument : public TXLSWorkbook {
 public:
  // What the first bytes of a file say it is.
  enum StreamFormat {
    kUnknownFormat = 0,
    kCompoundFileFormat = 1,
    kZipPackageFormat = 2,
    kRtfFormat = 6
  };

  // Starts with one empty sheet, like a new workbook.
  TXLSDocument();

  // Loads the workbook; raises on every failure: "Cannot open file "%s". %s" when the
  // file cannot be opened, EXLSReadError "XLSX File read error." when it is neither a
  // compound file, a ZIP package nor an Excel 2.x-4.0 record stream, and whatever the
  // reader raises.
  void LoadFromFile(const std::string& AFilename);
  // The package path of LoadFromFile, on a source whose first bytes are "PK" 3 4.
  void LoadFromStream(std::shared_ptr<const RandomAccessSource> AStream);

  // True when the file begins D0 CF. Raises when the file cannot be opened.
  static bool FileHasCompoundSignature(const std::string& AFilename);
  static StreamFormat DetectStreamFormat(const RandomAccessSource& AStream);

  // The sheets of the loaded workbook, then the shared strings' lookup hash.
  void AfterRead() override;

 private:
  // An Excel 2.x-4.0 record stream, read whole.
  void loadEarlyBiff(const RandomAccessSource& source);
};

}  // namespace lorvane
