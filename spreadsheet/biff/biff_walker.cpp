/*
 * Turns a BIFF5 or BIFF8 workbook stream, or a lone BIFF4 worksheet, into data worksheets of the
 * manager. LoadFromStream picks one of two loops; each reads a record's header into Header and its
 * body into PBuf, then calls dispatch through handleGuarded, which adds the record's place to
 * errors. The handlers share that state, so Header and PBuf hold just the current record.
 * BOUNDSHEET records have to come before the worksheet substreams, because handleBof looks up the
 * sheets that handleBoundSheet added. FBoundsheetIndex counts entries of the sheet list and
 * FCurrSheet data worksheets, and the two drift apart at chart sheets.
 */
#include "spreadsheet/biff/biff_walker.h"

#include <cstdio>
#include <stdexcept>

#include "platform/byte_cursor.h"
#include "platform/text_codec.h"
#include "spreadsheet/biff/biff_messages.h"
#include "spreadsheet/biff/biff_records.h"
#include "spreadsheet/read_error.h"

namespace lorvane {

namespace rec = biff_records;
namespace msg = biff_messages;

TBIFFWalker::TBIFFWalker(TXLSStream& stream, TExcelVersion version, TXLSManager& manager,
                         const BiffReadOptions& options)
    : FStream(stream), FVersion(version), FManager(manager), options_(options) {
  setVersion(version);
}

void TBIFFWalker::setVersion(TExcelVersion version) {
  FVersion = version;
  FMaxBuffsize = version < xvExcel97 ? rec::kMaxRecordBiff5 : rec::kMaxRecordBiff8;
}

// The first header is read only to choose the loop; both paths then seek back to 0, so the BOF is
// read again as an ordinary record. The version returned may differ from the one passed in, as
// readBiff4Worksheet sets xvExcel50.
TExcelVersion TBIFFWalker::LoadFromStream() {
  FCurrSheet = -1;
  FBoundsheetIndex = -1;
  FBoundsheets.clear();
  TBIFFHeader first;
  if (FStream.ReadHeader(first) && first.RecID == rec::kBof4) {
    readBiff4Worksheet();
  } else {
    FStream.Seek(0);
    walkRecords();
  }
  return FVersion;
}

// The number in the prefix counts from 0 and leaves out records of custom views and skipped
// substreams. The offset is where the stream stands at the failure, usually past the record's body
// rather than at its header.
void TBIFFWalker::failRecord(const std::string& message, std::optional<FailureKind> kind) const {
  char prefix[96];
  std::snprintf(prefix, sizeof prefix, msg::kRecordPrefix, recordCount_,
                static_cast<unsigned>(Header.RecID), static_cast<unsigned>(FStream.Pos()));
  throw EXLSReadError(std::string(prefix) + "\r" + message, kind.value_or(FailureKind::kDamaged));
}

// The std::out_of_range of handleBof matches neither handler and leaves without the prefix.
void TBIFFWalker::handleGuarded(bool biff4Only) {
  try {
    dispatch(biff4Only);
  } catch (const EXLSReadError& e) {
    failRecord(e.what(), e.kind());
  } catch (const TruncatedDataError& e) {
    // A body too short for its fields: the file is damaged; say where.
    failRecord(std::string(msg::kRecordTooShort) + e.what());
  }
}

void TBIFFWalker::walkRecords() {
  bool inUsersView = false;
  while (!ended_ && FStream.ReadHeader(Header)) {
    if (Header.Length > FMaxBuffsize) {
      FMaxBuffsize = Header.Length;
    } else if (Header.RecID >= 0x8000) {
      failRecord(msg::kBadRecord);
    }
    // Custom views are skipped whole, bodies included, whatever they hold.
    if (inUsersView || Header.RecID == rec::kUsersViewBegin) {
      // The end record clears the flag but is itself still skipped here. An EOF inside a view is
      // passed over too and ends nothing.
      inUsersView = Header.RecID != rec::kUsersViewEnd;
      FStream.skip(Header.Length);
      continue;
    }
    // For these records PBuf is left empty, and their handlers must move the stream past the body
    // themselves, or the next header would be read from the middle of it.
    bool readsOwnBody = rec::isBof(Header.RecID) || Header.RecID == rec::kSst ||
                        Header.RecID == rec::kMsoDrawingGroup || Header.RecID == rec::kMsoDrawing;
    PBuf = readsOwnBody ? std::span<const std::uint8_t>() : FStream.Read(Header.Length);
    handleGuarded(false);
    ++recordCount_;
  }
}

// A stream that starts with a BIFF4 BOF holds one worksheet and nothing else.
void TBIFFWalker::readBiff4Worksheet() {
  TXLSDataWorksheet& sheet = FManager.FWorksheets.Add();
  sheet.FName = u"Sheet1";
  FCurrDataSheet = &sheet;
  setVersion(xvExcel50);
  FStream.Seek(0);
  while (FStream.ReadHeader(Header)) {
    // Unlike walkRecords, which raises the limit for a longer body, this loop ends quietly at one,
    // keeping the cells stored so far.
    if (Header.Length > FMaxBuffsize || Header.RecID == rec::kEof) break;
    PBuf = FStream.Read(Header.Length);
    if (!rec::isBof(Header.RecID)) handleGuarded(true);
    ++recordCount_;
  }
}

void TBIFFWalker::dispatch(bool biff4Only) {
  switch (Header.RecID) {
    case rec::kInteger2:
      return handleInteger2();
    case rec::kNumber2:
      return handleNumber2();
    case rec::kLabel2:
      return handleLabel2();
    case rec::kBlank:
      return handleBlank();
    case rec::kNumber:
      return handleNumber();
    case rec::kLabel:
      return handleLabel();
    case rec::kBoolErr:
      return handleBoolErr();
    case rec::kRk:
      return handleRk();
    case rec::kMulRk:
      return handleMulRk();
    case rec::kMulBlank:
      return handleMulBlank();
    case rec::kRow:
      return handleRow();
    default:
      break;
  }
  if (biff4Only) return;
  if (rec::isBof(Header.RecID)) return handleBof();
  switch (Header.RecID) {
    case rec::kBoundSheet:
      return handleBoundSheet();
    case rec::kEof:
      return handleEof();
    case rec::kFilePass:
      return handleFilePass();
    case rec::kSst:
      return handleSst();
    case rec::kLabelSst:
      return handleLabelSst();
    // Rich-text label cells of Excel 5.0/95 carry their text like LABEL.
    case rec::kRString:
      return handleLabel();
    case rec::kRk2:
      return handleRk();
    case rec::kFormula:
      return handleFormula();
    // Drawing records: nothing here reads the drawing layer; any CONTINUE records
    // after them are passed over by the walk like every record without a handler.
    case rec::kMsoDrawingGroup:
    case rec::kMsoDrawing:
      FStream.skip(Header.Length);
      return;
    default:
      return;
  }
}

void TBIFFWalker::handleBof() {
  PBuf = FStream.ReadUnencryptedSync(Header.Length);
  FSharedFormulas.clear();
  ByteCursor body(PBuf);
  std::uint16_t dt = body.u16At(2);
  // A chart embedded in a worksheet comes as its own BOF..EOF substream inside the
  // worksheet's; it is no sheet of the workbook's list.
  if (inWorksheet_ && dt == rec::kBofChart) {
    skipSubstream();
    return;
  }
  switch (dt) {
    case rec::kBofGlobals:
      if (Header.Length > 256) throw EXLSReadError(msg::kInvalidBofSize);
      inWorksheet_ = false;
      break;
    case rec::kBofWorksheet: {
      ++FBoundsheetIndex;
      ++FCurrSheet;
      if (FCurrSheet >= FManager.FWorksheets.Count()) {
        char text[64];
        std::snprintf(text, sizeof text, msg::kListIndex, FCurrSheet);
        throw std::out_of_range(text);
      }
      TXLSDataWorksheet& sheet = FManager.FWorksheets[FCurrSheet];
      if (FBoundsheetIndex < static_cast<int>(FBoundsheets.size())) {
        sheet.FName = FBoundsheets[FBoundsheetIndex].name;
        sheet.FState = FBoundsheets[FBoundsheetIndex].state;
      }
      FCurrDataSheet = &sheet;
      inWorksheet_ = true;
      // A BOF body shorter than 16 bytes lacks this field and gives 0.
      FBIFFVer = PBuf.size() >= 16 ? body.u32At(12) : 0;
      break;
    }
    case rec::kBofVbModule:
    case rec::kBofMacroSheet:
      ++FBoundsheetIndex;
      ++FCurrSheet;
      throw EXLSReadError(msg::kInvalidSheetType, FailureKind::kUnsupported);
    case rec::kBofChart:
      // Only the list index advances, as a chart sheet has no data worksheet. For worksheet,
      // chart, worksheet, the last one has FBoundsheetIndex 2 but FCurrSheet 1.
      ++FBoundsheetIndex;
      skipSubstream();
      break;
    case rec::kBofWorkspace:
      throw EXLSReadError(msg::kBiff4Workbook, FailureKind::kUnsupported);
    default:
      break;
  }
}

// Passes over a substream whose BOF was just read, through its EOF, nested
// substreams included. Nothing in it is decrypted or handled.
void TBIFFWalker::skipSubstream() {
  int depth = 1;
  TBIFFHeader h;
  while (depth > 0 && FStream.ReadHeader(h)) {
    // The ids are compared one by one because rec::isBof looks at the low byte alone: a chart's
    // MARKERFORMAT record (0x1009) would pass for a nested BOF, and the depth would miss the
    // matching EOF.
    if (h.RecID == 0x0009 || h.RecID == 0x0209 || h.RecID == rec::kBof4 || h.RecID == rec::kBof8) {
      ++depth;
    } else if (h.RecID == rec::kEof) {
      --depth;
    }
    FStream.skip(h.Length);
  }
}

void TBIFFWalker::handleBoundSheet() {
  ByteCursor body(PBuf);
  BoundSheet entry;
  std::uint8_t state = body.u8At(4) & 3;
  // The two low bits give 1 for hidden and 2 for very hidden; 0 and 3 both count as visible.
  entry.state = state == 1 ? kSheetHidden : state == 2 ? kSheetVeryHidden : kSheetVisible;
  std::uint8_t sheetType = body.u8At(5);
  std::size_t cch = body.u8At(6);
  // Sheet names play no part in the scan: a name cut short by the record's end is
  // taken as far as it goes.
  if (FVersion >= xvExcel97) {
    std::uint8_t flags = PBuf.size() > 7 ? body.u8At(7) : 0;
    std::span<const std::uint8_t> chars = PBuf.subspan(std::min<std::size_t>(8, PBuf.size()));
    if (flags & 1) {
      // Clearing the lowest bit of the size keeps whole UTF-16 units: with 7 bytes left and cch 4,
      // min(6, 8) takes 6 bytes, or 3 characters.
      appendUtf16Le(chars.first(std::min(chars.size() & ~std::size_t{1}, cch * 2)), entry.name);
    } else {
      // Compressed text holds the low byte of each UTF-16 unit, so widening the byte is enough and
      // no code page is involved.
      for (std::uint8_t c : chars.first(std::min(chars.size(), cch))) entry.name.push_back(c);
    }
  } else {
    std::span<const std::uint8_t> chars = PBuf.subspan(std::min<std::size_t>(7, PBuf.size()));
    entry.name = decodeAnsi(chars.first(std::min(chars.size(), cch)));
  }
  // Entries of every type are kept, charts included, so that FBoundsheetIndex stays in step with
  // the list.
  FBoundsheets.push_back(entry);
  // Bit 1 is set in the types for charts (2) and Visual Basic modules (6), which get no data
  // worksheet.
  if ((sheetType & 2) == 0) {
    TXLSDataWorksheet& sheet = FManager.FWorksheets.Add();
    sheet.FName = entry.name;
    sheet.FState = entry.state;
  }
}

void TBIFFWalker::handleEof() {
  FSharedFormulas.clear();
  inWorksheet_ = false;
  // With three entries, the EOF of the globals comes at index -1 and the walk goes on; the third
  // sheet's comes at 2 and ends it. The cast to int is needed: against an unsigned size, -1 would
  // become a huge number and end the walk at the globals.
  if (!FBoundsheets.empty() && FBoundsheetIndex < static_cast<int>(FBoundsheets.size()) - 1) {
    return;
  }
  ended_ = true;
}

namespace {

std::string cryptoError(int number, const std::string& text) {
  return "E" + std::to_string(number) + ": " + text;
}

}  // namespace

void TBIFFWalker::handleFilePass() {
  ByteCursor body(PBuf);
  // Only type 1, RC4, goes on to the password.
  if (body.u16At(0) != 1) {
    throw EXLSReadError(cryptoError(msg::kErrUnknownEncryption, msg::kUnknownEncryption),
                        FailureKind::kEncrypted);
  }
  // No password of the user's own is ever asked for: only the default one is tried.
  if (FStream.SetReadDecrypt(PBuf, options_.defaultPassword)) {
    FPassword = options_.defaultPassword;
    return;
  }
  throw EXLSReadError(
      cryptoError(msg::kErrPasswordMissing, std::string(msg::kPasswordMissing) + " \"" +
                                                utf16ToUtf8(options_.defaultPassword) + "\""),
      FailureKind::kEncrypted);
}

}  // namespace lorvane
