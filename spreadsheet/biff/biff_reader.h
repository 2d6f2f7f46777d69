// Entry points of the BIFF reader: Excel 97-2003 (BIFF8) and Excel 5.0/95 (BIFF5)
// workbooks stored in compound files, encrypted ones with the default password
// included.
//
// Each call fills the manager of the given workbook: one data worksheet per worksheet
// of the workbook's sheet list, the shared string table and the cells. Like every
// load, it expects the caller to have cleared the workbook (Clear(0)) and called
// FManager.BeforeRead() first, and to run AfterRead() and FManager.AfterRead() after
// it returned normally; after a failure the workbook holds what was read so far.
//
// Failures: EXLSReadError for everything the workbook's content causes (the record
// walk prefixes its message with the record number, id and offset);
// CompoundFileError when the compound file cannot be opened or is damaged;
// std::out_of_range "List index out of bounds (%d)" for a worksheet substream
// without a sheet-list entry.
//
// Threading: one load per thread; loads share nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "spreadsheet/workbook.h"

namespace lorvane {

class CompoundFile;

struct BiffReadOptions {
  // The password tried when a workbook is RC4-encrypted: the one Excel itself uses
  // when the author set none. Workbooks with any other password do not open.
  std::u16string defaultPassword = u"VelvetSweatshop";
};

// Opens the compound file at path and reads its workbook stream ("Workbook", else
// "Book"). Returns the BIFF version read: xvExcel97 or xvExcel50.
TExcelVersion loadBiffWorkbook(const std::string& path, TXLSWorkbook& workbook,
                               const BiffReadOptions& options = {});
// Same, from an open compound file.
TExcelVersion loadBiffWorkbook(const CompoundFile& file, TXLSWorkbook& workbook,
                               const BiffReadOptions& options = {});
// Walks a workbook stream held in memory; version is xvExcel97 (BIFF8) or
// xvExcel50 (BIFF5). Returns the version the walk ended with (a stream that is a
// lone BIFF4 worksheet is read as xvExcel50).
TExcelVersion loadBiffStream(std::vector<std::uint8_t> stream, TExcelVersion version,
                             TXLSWorkbook& workbook, const BiffReadOptions& options = {});

}  // namespace lorvane
