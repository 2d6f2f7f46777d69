#include "spreadsheet/biff/biff_early.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/byte_cursor.h"
#include "platform/text_codec.h"
#include "spreadsheet/biff/biff_messages.h"
#include "spreadsheet/biff/biff_values.h"
#include "spreadsheet/read_error.h"

namespace lorvane {

namespace msg = biff_messages;

namespace {

// Record ids of the BIFF2 to BIFF4 streams. BIFF2 cells carry 3 bytes of cell
// attributes after the position, BIFF3 and BIFF4 cells a 2-byte format index.
constexpr std::uint16_t kBof2 = 0x0009;
constexpr std::uint16_t kBof3 = 0x0209;
constexpr std::uint16_t kBof4 = 0x0409;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kInteger2 = 0x0002;
constexpr std::uint16_t kNumber2 = 0x0003;
constexpr std::uint16_t kLabel2 = 0x0004;
constexpr std::uint16_t kBoolErr2 = 0x0005;
constexpr std::uint16_t kFormula2 = 0x0006;
constexpr std::uint16_t kString2 = 0x0007;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kCodePage = 0x0042;
constexpr std::uint16_t kSheetHeader = 0x008F;
constexpr std::uint16_t kRString = 0x00D6;
constexpr std::uint16_t kNumber3 = 0x0203;
constexpr std::uint16_t kLabel3 = 0x0204;
constexpr std::uint16_t kBoolErr3 = 0x0205;
constexpr std::uint16_t kFormula3 = 0x0206;
constexpr std::uint16_t kString3 = 0x0207;
constexpr std::uint16_t kArray2 = 0x0021;
constexpr std::uint16_t kArray3 = 0x0221;
constexpr std::uint16_t kTable2 = 0x0036;
constexpr std::uint16_t kTable3 = 0x0236;
constexpr std::uint16_t kRk = 0x027E;
constexpr std::uint16_t kFormula4 = 0x0406;

// Substream types of the BOF record.
constexpr std::uint16_t kWorksheet = 0x0010;
constexpr std::uint16_t kChart = 0x0020;
constexpr std::uint16_t kMacroSheet = 0x0040;
constexpr std::uint16_t kWorkbookGlobals = 0x0100;

// A workbook of more sheets than this is no real one: every sheet costs a cell
// store, and a stream of empty sheets would otherwise take memory without end.
constexpr int kMaxSheets = 4096;

bool isBof(std::uint16_t id) {
  return id == kBof2 || id == kBof3 || id == kBof4;
}

// The code page of a CODEPAGE record's value: 0x8000 is Apple Roman, 0x8001 the
// Windows Western code page; the others are code page numbers as they stand.
int codePageOfRecord(std::uint16_t value) {
  switch (value) {
    case 0x8000:
      return 10000;
    case 0x8001:
    case 367:   // ASCII
    case 1200:  // UTF-16 belongs to later versions: bytes here are single-byte text
      return 1252;
    default:
      return value == 0 ? kAnsiCodePage : value;
  }
}

double f64At(std::span<const std::uint8_t> body, std::size_t at) {
  ByteCursor b(body);
  b.seek(at);
  return b.f64();
}

class EarlyWalker {
 public:
  EarlyWalker(std::span<const std::uint8_t> stream, TXLSManager& manager)
      : stream_(stream), manager_(manager) {}

  TExcelVersion walk() {
    ByteCursor first(stream_);
    const std::uint16_t firstId = first.u16At(0);
    const TExcelVersion version = firstId == kBof2   ? xvExcel21
                                  : firstId == kBof3 ? xvExcel30
                                                     : xvExcel40;
    std::size_t pos = 0;
    while (!ended_ && stream_.size() - pos >= 4) {
      ByteCursor header(stream_.subspan(pos, 4));
      id_ = header.u16At(0);
      std::size_t length = header.u16At(2);
      pos += 4;
      // A body cut by the end of the stream is read as far as it goes.
      body_ = stream_.subspan(pos, std::min(length, stream_.size() - pos));
      pos += body_.size();
      try {
        handle();
      } catch (const TruncatedDataError& e) {
        fail(std::string(msg::kRecordTooShort) + e.what(), pos);
      }
      ++records_;
    }
    if (worksheets_ == 0 && otherSheets_ > 0)
      throw EXLSReadError(msg::kEarlyBiffSheetType, FailureKind::kUnsupported);
    return version;
  }

 private:
  [[noreturn]] void fail(const std::string& message, std::size_t pos) const {
    char prefix[96];
    std::snprintf(prefix, sizeof prefix, msg::kRecordPrefix, records_, static_cast<unsigned>(id_),
                  static_cast<unsigned>(pos));
    throw EXLSReadError(std::string(prefix) + "\r" + message);
  }

  void handle() {
    if (skipDepth_ > 0) {
      // Inside a chart or macro sheet: only its nesting matters.
      if (isBof(id_)) {
        ++skipDepth_;
      } else if (id_ == kEof) {
        --skipDepth_;
      }
      return;
    }
    if (isBof(id_)) return handleBof();
    switch (id_) {
      case kEof:
        pending_.reset();
        // A bundled sheet's EOF ends the sheet; the workbook's own EOF (or a lone
        // sheet's) ends the file.
        if (!workbook_ || !sheet_) ended_ = true;
        sheet_ = nullptr;
        return;
      case kFilePass:
        throw EXLSReadError(std::string("E") + std::to_string(msg::kErrUnknownEncryption) + ": " +
                                msg::kUnknownEncryption,
                            FailureKind::kEncrypted);
      case kCodePage:
        codePage_ = codePageOfRecord(ByteCursor(body_).u16At(0));
        return;
      case kSheetHeader:
        handleSheetHeader();
        return;
      default:
        break;
    }
    if (!sheet_) return;
    switch (id_) {
      case kInteger2:
        return storeFloat(static_cast<double>(ByteCursor(body_).u16At(7)));
      case kNumber2:
        return storeFloat(f64At(body_, 7));
      case kNumber3:
        return storeFloat(f64At(body_, 6));
      case kRk:
        return storeFloat(biff_values::rkValue(ByteCursor(body_).u32At(6)));
      case kLabel2: {
        ByteCursor b(body_);
        return storeText(b.u8At(7), 8);
      }
      case kLabel3:
      case kRString: {
        ByteCursor b(body_);
        return storeText(b.u16At(6), 8);
      }
      case kBoolErr2:
        return storeBoolErr(7);
      case kBoolErr3:
        return storeBoolErr(6);
      case kFormula2:
        return handleFormula(7, 16, 1);
      case kFormula3:
      case kFormula4:
        return handleFormula(6, 16, 2);
      case kString2:
        return handleString(ByteCursor(body_).u8At(0), 1);
      case kString3:
        return handleString(ByteCursor(body_).u16At(0), 2);
      // Between a formula and its STRING record.
      case kArray2:
      case kArray3:
      case kTable2:
      case kTable3:
        return;
      default:
        // Any other record (formats, blanks, row and column settings) is not read.
        return;
    }
  }

  void handleBof() {
    const std::uint16_t type = ByteCursor(body_).u16At(2);
    pending_.reset();
    sheet_ = nullptr;
    if (records_ == 0 && type == kWorkbookGlobals) {
      workbook_ = true;
      return;
    }
    if (type != kWorksheet) {
      ++otherSheets_;
      skipDepth_ = 1;
      bundleName_.reset();
      return;
    }
    if (worksheets_ >= kMaxSheets) {
      throw EXLSReadError("The workbook lists more than " + std::to_string(kMaxSheets) + " sheets",
                          FailureKind::kTooLarge);
    }
    ++worksheets_;
    sheet_ = &manager_.FWorksheets.Add();
    if (bundleName_) {
      sheet_->FName = std::move(*bundleName_);
    } else {
      sheet_->FName = u"Sheet" + utf8ToUtf16(std::to_string(worksheets_));
    }
    bundleName_.reset();
  }

  // The sheet name that a workbook gives the next sheet: a byte string after the
  // 4-byte size of the sheet's substream. The walk reads the sheets in order, so the
  // sizes (like the first sheet's position in SHEETSOFFSET) are not needed.
  void handleSheetHeader() {
    ByteCursor b(body_);
    std::size_t cch = b.u8At(4);
    bundleName_ = text(5, cch);
  }

  std::u16string text(std::size_t offset, std::size_t cch) const {
    // A string cut by the record's end is taken as far as it goes.
    std::span<const std::uint8_t> bytes =
        offset < body_.size() ? body_.subspan(offset) : std::span<const std::uint8_t>();
    bytes = bytes.first(std::min(bytes.size(), cch));
    return decodeCodePage(bytes, codePage_);
  }

  int row() const { return ByteCursor(body_).u16At(0); }
  int col() const { return ByteCursor(body_).u16At(2); }

  void storeFloat(double value) {
    pending_.reset();
    sheet_->FCells.StoreFloat(col(), row(), 0, value);
  }

  void storeText(std::size_t cch, std::size_t offset) {
    pending_.reset();
    int r = row(), c = col();
    sheet_->FCells.StoreString(c, r, 0, text(offset, cch));
  }

  void storeBoolErr(std::size_t at) {
    pending_.reset();
    ByteCursor b(body_);
    std::uint8_t value = b.u8At(at);
    if (b.u8At(at + 1) == 0) {
      sheet_->FCells.StoreBoolean(col(), row(), 0, value != 0);
    } else if (TXLSCellError e = biff_values::cellError(value); e != errUnknown) {
      sheet_->FCells.StoreError(col(), row(), 0, e);
    }
  }

  // A FORMULA record: its cached result at `at` (8 bytes), then flags and the token
  // count of countBytes bytes at countAt. A text result waits for its STRING record.
  void handleFormula(std::size_t at, std::size_t countAt, std::size_t countBytes) {
    pending_.reset();
    ByteCursor b(body_);
    const int r = row(), c = col();
    // BIFF2 keeps a 1-byte flags field after the result, BIFF3 and BIFF4 two bytes.
    const std::size_t countPos = countBytes == 1 ? at + 9 : countAt;
    const std::size_t cce = countBytes == 1 ? b.u8At(countPos) : b.u16At(countPos);
    const std::size_t tokensAt = countPos + countBytes;
    TXLSFormulaHelper& f = sheet_->FCells.formulaHelper();
    f.Clear();
    f.Col = c;
    f.Row = r;
    if (tokensAt < body_.size()) {
      auto tokens = body_.subspan(tokensAt, std::min(cce, body_.size() - tokensAt));
      f.Ptgs.assign(tokens.begin(), tokens.end());
    }
    const bool special = b.u8At(at + 6) == 0xFF && b.u8At(at + 7) == 0xFF;
    if (!special) {
      f.AsFloat(f64At(body_, at));
      sheet_->FCells.StoreFormula();
      return;
    }
    switch (b.u8At(at)) {
      case 0:  // text: in the STRING record that follows
        pending_ = std::make_pair(c, r);
        return;
      case 1:
        f.AsBoolean(b.u8At(at + 2) != 0);
        break;
      case 2: {
        TXLSCellError e = biff_values::cellError(b.u8At(at + 2));
        if (e == errUnknown) return;
        f.AsError(e);
        break;
      }
      case 3:
        f.AsString(u"");
        break;
      default:
        return;
    }
    sheet_->FCells.StoreFormula();
  }

  void handleString(std::size_t cch, std::size_t offset) {
    if (!pending_) return;
    auto [c, r] = *pending_;
    pending_.reset();
    TXLSFormulaHelper& f = sheet_->FCells.formulaHelper();
    std::u16string value = text(offset, cch);
    // Formula text results lose every control character, as in later versions.
    std::erase_if(value, [](char16_t ch) { return ch < 32; });
    f.Col = c;
    f.Row = r;
    f.AsString(value);
    sheet_->FCells.StoreFormula();
  }

  std::span<const std::uint8_t> stream_;
  TXLSManager& manager_;
  std::uint16_t id_ = 0;
  std::span<const std::uint8_t> body_;
  int records_ = 0;
  bool ended_ = false;
  bool workbook_ = false;
  int skipDepth_ = 0;
  int worksheets_ = 0;
  int otherSheets_ = 0;
  int codePage_ = kAnsiCodePage;
  TXLSDataWorksheet* sheet_ = nullptr;
  std::optional<std::u16string> bundleName_;
  std::optional<std::pair<int, int>> pending_;  // column and row of a formula awaiting its text
};

}  // namespace

bool isEarlyBiffStream(std::span<const std::uint8_t> head) {
  if (head.size() < 8) return false;
  ByteCursor b(head);
  const std::uint16_t id = b.u16At(0);
  const std::uint16_t length = b.u16At(2);
  if (!isBof(id) || length < 4 || length > 32) return false;
  const std::uint16_t type = b.u16At(6);
  return type == kWorksheet || type == kChart || type == kMacroSheet ||
         (type == kWorkbookGlobals && id == kBof4);
}

TExcelVersion loadEarlyBiffStream(std::span<const std::uint8_t> stream, TXLSWorkbook& workbook) {
  if (!isEarlyBiffStream(stream)) throw EXLSReadError(msg::kNotExcelWorkbook);
  EarlyWalker walker(stream, workbook.FManager);
  return walker.walk();
}

}  // namespace lorvane
