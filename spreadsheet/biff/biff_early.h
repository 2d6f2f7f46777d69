// Excel 2.x, 3.0 and 4.0 files: a bare BIFF2, BIFF3 or BIFF4 record stream (a single
// worksheet), and Excel 4.0 workbooks, whose stream bundles several sheets after the
// workbook's own records.
//
// What is read: the cell records that hold text or a value (LABEL, RSTRING, NUMBER,
// RK, INTEGER, BOOLERR, and FORMULA with its cached result and the STRING record
// after it), with the byte strings decoded in the code page of the CODEPAGE record.
// Formats are not read: every cell has no format (numbers read as General).
//
// A lone worksheet is named "Sheet1"; a workbook's sheets take the names of their
// sheet headers. Charts and macro sheets are passed over; a file holding no
// worksheet but such sheets is refused as a form not read.
//
// Like the other BIFF loads, the caller clears the workbook and calls
// FManager.BeforeRead() first, and AfterRead() and FManager.AfterRead() after it.
//
// Failures (EXLSReadError): kEarlyBiffSheetType for a file of charts or macro
// sheets only, the encryption texts for an encrypted file, the record prefix of the
// record walk for a record too short for its fields.
//
// Threading: one load per thread; loads share nothing.
#pragma once

#include <cstdint>
#include <span>

#include "spreadsheet/workbook.h"

namespace lorvane {

// Whether bytes (the first 8 of a file are enough) open with the BOF record of an
// Excel 2.x, 3.0 or 4.0 record stream.
bool isEarlyBiffStream(std::span<const std::uint8_t> head);

// Reads the record stream into the workbook; returns xvExcel21, xvExcel30 or
// xvExcel40 by its first BOF record.
TExcelVersion loadEarlyBiffStream(std::span<const std::uint8_t> stream, TXLSWorkbook& workbook);

}  // namespace lorvane
