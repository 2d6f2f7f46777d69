// Texts of the BIFF reader, side by side. The quoted texts are the reader's own and
// are used verbatim, misspellings included, because users and scripts match on them.
#pragma once

namespace lorvane::biff_messages {

// Opening the workbook stream.
inline constexpr const char* kNotExcelWorkbook = "The file is not an Excel workbook";
inline constexpr const char* kEncryptedPackage =
    "The file is an encrypted Excel 2007 or later workbook, which cannot be read";

// The record walk.
inline constexpr const char* kRecordPrefix = "Error on reading record # %d, %.4X Offs: %.8X";
inline constexpr const char* kBadRecord = "Bad record in file";
inline constexpr const char* kInvalidBofSize = "Invalid BOF size";
inline constexpr const char* kInvalidSheetType = "Invalid sheet type in file";
inline constexpr const char* kBiff4Workbook = "BIFF4 Workbook unhandled";
// Our own: an Excel 2.x-4.0 file that holds charts or macro sheets and no worksheet.
inline constexpr const char* kEarlyBiffSheetType =
    "The file holds only Excel 4.0 charts or macro sheets, which are not read";
inline constexpr const char* kContinueMissing = "CONTINUE record is missing";
inline constexpr const char* kListIndex = "List index out of bounds (%d)";
// Our own: a record body too short for the fields its kind must carry.
inline constexpr const char* kRecordTooShort = "Record is shorter than its fields: ";
// Our own: a shared string table cut off by the end of the workbook stream.
inline constexpr const char* kSstPastTheEnd =
    "The shared string table runs past the end of the workbook stream";
// Our own: a workbook stream too large to hold in memory.
inline constexpr const char* kStreamTooLarge = "The workbook stream is too large: ";

// Cell and string records.
inline constexpr const char* kSstContinueMissing = "CONTINUE record is missing in SST";
inline constexpr const char* kSstStringType = "STT: Unhandled string type in Read (%.2X)";
inline constexpr const char* kSharedFormulaFixup =
    "Fixup error in shared formula at C=%d,R=%d (%s)";
inline constexpr const char* kUnexpectedShrfmla = "Unxepected SHRFMLA";
inline constexpr const char* kInvalidErrorValue = "Invalid error value";

// Encryption: raised as "E", the number, ": " and the text.
inline constexpr int kErrUnknownEncryption = 1002;
inline constexpr int kErrPasswordMissing = 1003;
inline constexpr int kErrPasswordWrong = 1004;
inline constexpr const char* kUnknownEncryption = "Unknown type of encryption";
// Followed by a space and the default password between double quotes.
inline constexpr const char* kPasswordMissing =
    "File is encrypted, password missing. If you think the file is unencrypted, try";
inline constexpr const char* kPasswordWrong = "File is encrypted, password is wrong.";

}  // namespace lorvane::biff_messages
