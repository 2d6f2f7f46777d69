// The record handlers that put strings and cells into the workbook model.
#include <cstdio>
#include <cstring>

#include "platform/byte_cursor.h"
#include "platform/text_codec.h"
#include "spreadsheet/biff/biff_messages.h"
#include "spreadsheet/biff/biff_records.h"
#include "spreadsheet/biff/biff_values.h"
#include "spreadsheet/biff/biff_walker.h"
#include "spreadsheet/read_error.h"

namespace lorvane {

namespace rec = biff_records;
namespace msg = biff_messages;

namespace {

void appendWidened(std::span<const std::uint8_t> bytes, std::u16string& out) {
  for (std::uint8_t b : bytes) out.push_back(b);
}

// Formula text results lose every control character, tab and line breaks included.
const std::u16string& withoutControls(std::u16string& text) {
  std::erase_if(text, [](char16_t c) { return c < 32; });
  return text;
}

std::string a1Reference(int col, int row) {
  std::string letters;
  for (int c = col + 1; c > 0; c = (c - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  }
  return letters + std::to_string(row + 1);
}

// Reads data that may continue in CONTINUE records: the SST and long STRING records.
// Plain bytes continue seamlessly; characters continue after a width byte at the
// start of each continuing record.
class ContinuedReader {
 public:
  ContinuedReader(TXLSStream& stream, std::span<const std::uint8_t> first, bool required)
      : FStream(stream), cur_(first), required_(required) {}

  std::size_t left() const { return cur_.size() - off_; }

  std::uint8_t u8() {
    // An empty CONTINUE record holds nothing: the byte is in the next one.
    while (left() == 0) {
      if (!nextRecord()) missing();
    }
    return cur_[off_++];
  }
  std::uint16_t u16() {
    std::uint16_t lo = u8();
    return static_cast<std::uint16_t>(lo | (u8() << 8));
  }
  std::uint32_t u32() {
    std::uint32_t lo = u16();
    return lo | (static_cast<std::uint32_t>(u16()) << 16);
  }
  void skip(std::uint64_t n) {
    while (n > 0) {
      if (left() == 0 && !nextRecord()) missing();
      std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(n, left()));
      off_ += step;
      n -= step;
    }
  }

  // Reads cch characters of 1 or 2 bytes. When all of them are 1-byte characters in
  // the current record, `direct` receives their bytes and `text` stays empty;
  // otherwise `text` receives them widened to UTF-16. Returns false when the
  // characters stopped at a missing CONTINUE (only when not required).
  bool chars(std::size_t cch, bool highByte, std::span<const std::uint8_t>& direct,
             std::u16string& text, bool& split) {
    split = false;
    direct = {};
    std::size_t fit = highByte ? left() / 2 : left();
    if (cch <= fit && !highByte) {
      direct = cur_.subspan(off_, cch);
      off_ += cch;
      return true;
    }
    text.reserve(cch);
    while (cch > 0) {
      std::size_t n = std::min(cch, highByte ? left() / 2 : left());
      std::span<const std::uint8_t> piece = cur_.subspan(off_, highByte ? n * 2 : n);
      if (highByte) {
        appendUtf16Le(piece, text);
      } else {
        appendWidened(piece, text);
      }
      off_ += piece.size();
      cch -= n;
      if (cch == 0) break;
      // A stray odd byte cannot start a character: the characters go on in the next record.
      off_ = cur_.size();
      if (!nextRecord()) {
        if (required_) missing();
        return false;
      }
      split = true;
      if (left() == 0) continue;
      highByte = (cur_[off_++] & 1) != 0;
    }
    return true;
  }

  // Skips what is left of the current physical record.
  void finishRecord() { off_ = cur_.size(); }

 private:
  bool nextRecord() {
    if (FStream.PeekHeader() != rec::kContinue) return false;
    TBIFFHeader h;
    FStream.ReadHeader(h);
    if (required_ && h.Length > FStream.remaining()) throw EXLSReadError(msg::kSstPastTheEnd);
    cur_ = FStream.Read(h.Length);
    off_ = 0;
    return true;
  }
  [[noreturn]] void missing() const { throw EXLSReadError(msg::kSstContinueMissing); }

  TXLSStream& FStream;
  std::span<const std::uint8_t> cur_;
  std::size_t off_ = 0;
  bool required_;
};

}  // namespace

void TBIFFWalker::handleSst() {
  // The stream ends inside the table: the strings after the cut are gone, and with
  // them the cells that would show them.
  if (Header.Length > FStream.remaining()) throw EXLSReadError(msg::kSstPastTheEnd);
  PBuf = FStream.Read(Header.Length);
  ContinuedReader r(FStream, PBuf, true);
  r.u32();  // cstTotal
  std::uint32_t cstUnique = r.u32();
  TXLSSharedStrings& sst = FManager.FSST;
  std::u16string text;
  std::vector<TXLSFontRun> runs;
  // Every string takes at least 3 bytes, so a count beyond the data fails at the
  // first missing CONTINUE instead of looping.
  for (std::uint32_t i = 0; i < cstUnique; ++i) {
    std::uint16_t cch = r.u16();
    std::uint8_t flags = r.u8();
    switch (flags) {
      case 0:
      case 1:
      case 4:
      case 5:
      case 8:
      case 9:
      case 12:
      case 13:
        break;
      default: {
        char message[64];
        std::snprintf(message, sizeof message, msg::kSstStringType, flags);
        throw EXLSReadError(message);
      }
    }
    bool rich = (flags & 8) != 0;
    std::uint16_t cRun = rich ? r.u16() : 0;
    std::uint32_t cbExtRst = (flags & 4) ? r.u32() : 0;
    std::span<const std::uint8_t> direct;
    text.clear();
    bool split = false;
    r.chars(cch, (flags & 1) != 0, direct, text, split);
    runs.clear();
    for (std::uint16_t k = 0; k < cRun; ++k) {
      TXLSFontRun run;
      run.Index = r.u16();
      run.Font = r.u16();
      if (rich) runs.push_back(run);
    }
    r.skip(cbExtRst);  // phonetic data is not searched
    if (rich) {
      if (!direct.empty()) appendWidened(direct, text);
      sst.AddFormattedString(text, runs);
    } else if (text.empty() && !(flags & 1)) {
      sst.AddRawString(direct);
    } else {
      if (!direct.empty()) appendWidened(direct, text);
      sst.AddRawString(std::span<const char16_t>(text.data(), text.size()));
    }
  }
  // Bytes after the last string would otherwise be read as a record header.
  r.finishRecord();
}

void TBIFFWalker::handleLabelSst() {
  if (!cellTarget()) return;
  ByteCursor b(PBuf);
  cells().StoreString(b.u16At(2), b.u16At(0), b.u16At(4) + 1, static_cast<int>(b.u32At(6)));
}

void TBIFFWalker::handleLabel() {
  if (!cellTarget()) return;
  ByteCursor b(PBuf);
  int row = b.u16At(0), col = b.u16At(2), style = b.u16At(4) + 1;
  std::size_t cch = b.u16At(6);
  std::u16string text;
  if (FVersion >= xvExcel97) {
    b.seek(8);
    if (b.u8() == 1) {
      appendUtf16Le(b.bytes(cch * 2), text);
    } else {
      appendWidened(b.bytes(cch), text);
    }
  } else {
    std::uint8_t marker = b.u8At(8);
    if (marker == 0) {
      b.seek(9);
      text = decodeAnsi(b.bytes(cch));
    } else if (marker == 1) {
      b.seek(9);
      appendUtf16Le(b.bytes(cch * 2), text);
    } else {
      b.seek(8);
      text = decodeAnsi(b.bytes(cch));
    }
  }
  cells().StoreString(col, row, style, text);
}

void TBIFFWalker::handleNumber() {
  if (!cellTarget()) return;
  ByteCursor b(PBuf);
  b.seek(6);
  cells().StoreFloat(b.u16At(2), b.u16At(0), b.u16At(4) + 1, b.f64());
}

void TBIFFWalker::handleRk() {
  if (!cellTarget()) return;
  ByteCursor b(PBuf);
  cells().StoreFloat(b.u16At(2), b.u16At(0), b.u16At(4) + 1, biff_values::rkValue(b.u32At(6)));
}

void TBIFFWalker::handleMulRk() {
  if (!cellTarget()) return;
  ByteCursor b(PBuf);
  int row = b.u16At(0), col = b.u16At(2);
  std::size_t count = Header.Length >= 6 ? (Header.Length - 6) / 6 : 0;
  b.seek(4);
  for (std::size_t i = 0; i < count; ++i) {
    int style = b.u16() + 1;
    cells().StoreFloat(col + static_cast<int>(i), row, style, biff_values::rkValue(b.u32()));
  }
}

void TBIFFWalker::handleBlank() {
  if (!cellTarget()) return;
  ByteCursor b(PBuf);
  cells().StoreBlank(b.u16At(2), b.u16At(0), b.u16At(4) + 1);
}

void TBIFFWalker::handleMulBlank() {
  if (!cellTarget()) return;
  ByteCursor b(PBuf);
  int row = b.u16At(0), col = b.u16At(2);
  std::size_t count = Header.Length >= 6 ? (Header.Length - 6) / 2 : 0;
  b.seek(4);
  for (std::size_t i = 0; i < count; ++i) {
    cells().StoreBlank(col + static_cast<int>(i), row, b.u16() + 1);
  }
}

void TBIFFWalker::handleBoolErr() {
  if (!cellTarget()) return;
  ByteCursor b(PBuf);
  int row = b.u16At(0), col = b.u16At(2), style = b.u16At(4) + 1;
  std::uint8_t value = b.u8At(6);
  if (b.u8At(7) == 0) {
    cells().StoreBoolean(col, row, style, value != 0);
  } else {
    cells().StoreError(col, row, style, biff_values::cellError(value));
  }
}

void TBIFFWalker::handleRow() {
  if (!cellTarget()) return;
  ByteCursor b(PBuf);
  std::uint8_t flags = b.u8At(12);
  TXLSRowHeader header;
  header.Height = b.u16At(6);
  header.OutlineLevel = flags & 7;
  header.Options = static_cast<std::uint8_t>(((flags & 0x20) ? 1 : 0) | ((flags & 0x40) ? 2 : 0) |
                                             ((flags & 0x10) ? 4 : 0));
  header.Style = (flags & 0x80) ? static_cast<std::uint16_t>((b.u16At(14) & 0x0FFF) + 1) : 0;
  cells().setRowHeader(b.u16At(0), header);
}

void TBIFFWalker::handleInteger2() {
  if (!cellTarget()) return;
  ByteCursor b(PBuf);
  cells().StoreFloat(b.u16At(2), b.u16At(0), 0, b.u16At(7));
}

void TBIFFWalker::handleNumber2() {
  if (!cellTarget()) return;
  ByteCursor b(PBuf);
  b.seek(7);
  cells().StoreFloat(b.u16At(2), b.u16At(0), 0, b.f64());
}

void TBIFFWalker::handleLabel2() {
  if (!cellTarget()) return;
  ByteCursor b(PBuf);
  std::size_t cch = b.u8At(7);
  b.seek(8);
  cells().StoreString(b.u16At(2), b.u16At(0), 0, decodeAnsi(b.bytes(cch)));
}

// The text of the STRING record that follows a formula (the record is consumed), in
// a buffer reused from one formula to the next.
std::u16string& TBIFFWalker::readStringRecord() {
  TBIFFHeader h;
  FStream.ReadHeader(h);
  std::span<const std::uint8_t> body = FStream.Read(h.Length);
  std::u16string& text = FText;
  text.clear();
  ByteCursor b(body);
  std::size_t cch = b.u16At(0);
  if (FVersion < xvExcel97) {
    // Cut at the record's end: a cached result is worth what it holds.
    appendWidened(body.subspan(2, std::min(cch, body.size() - 2)), text);
    return text;
  }
  // A long result continues in CONTINUE records; a missing one ends the text there.
  ContinuedReader r(FStream, body.subspan(2), false);
  bool highByte = (r.u8() & 1) != 0;
  std::span<const std::uint8_t> direct;
  bool split = false;
  r.chars(cch, highByte, direct, text, split);
  if (!direct.empty()) appendWidened(direct, text);
  return text;
}

// The cached result of a formula from FormulaValue (and the STRING record after it).
// False when the formula makes no cell.
bool TBIFFWalker::cachedResult(TXLSFormulaHelper& helper, bool checkShrFmla, bool zeroTokens) {
  ByteCursor b(PBuf);
  bool special = b.u8At(12) == 0xFF && b.u8At(13) == 0xFF && b.u8At(6) < 4;
  if (!special) {
    if (zeroTokens) return false;
    b.seek(6);
    helper.AsFloat(b.f64());
    return true;
  }
  switch (b.u8At(6)) {
    case 1:
      helper.AsBoolean(b.u8At(8) != 0);
      return true;
    case 2:
      helper.AsError(biff_values::cellError(b.u8At(8)));  // refuses an unknown code
      return true;
    case 3:
      helper.AsString(u"");
      return true;
    default: {
      std::uint16_t next = FStream.PeekHeader();
      if (checkShrFmla && (next == rec::kShrFmla || next == rec::kShrFmla2)) {
        throw EXLSReadError(msg::kUnexpectedShrfmla);
      }
      if (next != rec::kString) return false;
      helper.AsString(withoutControls(readStringRecord()));
      return true;
    }
  }
}

void TBIFFWalker::handleFormula() {
  if (!cellTarget()) return;
  ByteCursor b(PBuf);
  int row = b.u16At(0), col = b.u16At(2), style = b.u16At(4) + 1;
  bool sharedFlag = (b.u16At(14) & 0x0008) != 0;
  std::size_t cce = b.u16At(20);
  bool ptgExp = PBuf.size() > 22 && PBuf[22] == 0x01;
  TXLSFormulaHelper& f = cells().formulaHelper();
  // Reset only what this reader sets, so that the token and text buffers keep their
  // memory from one formula to the next instead of a fresh allocation per cell.
  f.CellType = xctNone;
  f.FormulaType = xcftNormal;
  f.HasApply = false;
  f.ParentCol = -1;
  f.ParentRow = -1;
  f.Ptgs.clear();
  f.Col = col;
  f.Row = row;
  f.Style = style;

  auto readFollowing = [&](TBIFFHeader& h) {
    FStream.ReadHeader(h);
    return FStream.Read(h.Length);
  };
  std::uint16_t next = FStream.PeekHeader();
  if (ptgExp) {
    int anchorRow = b.u16At(23);
    // The anchor column is 2 bytes in BIFF8 and 1 byte in BIFF5.
    int anchorCol = FVersion >= xvExcel97 ? b.u16At(25) : b.u8At(25);
    if (sharedFlag) {
      if (next == rec::kShrFmla || next == rec::kShrFmla2) {
        TBIFFHeader h;
        ByteCursor s(readFollowing(h));
        SharedFormula shared;
        shared.range = {s.u16At(0), s.u16At(2), s.u8At(4), s.u8At(5)};
        std::size_t tokens = s.u16At(8);
        s.seek(10);
        auto bytes = s.bytes(std::min(tokens, s.remaining()));
        shared.tokens.assign(bytes.begin(), bytes.end());
        FSharedFormulas.push_back(std::move(shared));
      }
      const SharedFormula* found = nullptr;
      for (const SharedFormula& s : FSharedFormulas) {
        if (s.range.contains(anchorCol, anchorRow)) {
          found = &s;
          break;
        }
      }
      if (!found) {
        char message[128];
        std::snprintf(message, sizeof message, msg::kSharedFormulaFixup, col, row,
                      a1Reference(col, row).c_str());
        throw EXLSReadError(message);
      }
      f.Ptgs = found->tokens;
      if (!cachedResult(f, true, false)) return;
      cells().StoreFormula();
      return;
    }
    if (next == rec::kArray) {
      TBIFFHeader h;
      std::span<const std::uint8_t> body = readFollowing(h);
      ByteCursor a(body);
      lastArray_ = CellRange{a.u16At(0), a.u16At(2), a.u8At(4), a.u8At(5)};
      f.FormulaType = xcftArray;
      f.HasApply = true;
      f.Ptgs.assign(body.begin() + std::min<std::size_t>(14, body.size()), body.end());
      if (FStream.PeekHeader() == rec::kString) {
        f.AsString(withoutControls(readStringRecord()));
      } else if (!cachedResult(f, false, false)) {
        return;
      }
      cells().StoreFormula();
      return;
    }
    if (lastArray_ && lastArray_->contains(col, row)) {
      f.FormulaType = xcftArrayChild97;
      f.ParentCol = lastArray_->col1;
      f.ParentRow = lastArray_->row1;
      if (next == rec::kString) {
        f.AsString(withoutControls(readStringRecord()));
      } else if (!cachedResult(f, false, false)) {
        return;
      }
      cells().StoreFormula();
      return;
    }
    lastArray_.reset();
  }
  if (!cachedResult(f, true, cce == 0)) return;
  auto tokens = PBuf.subspan(std::min<std::size_t>(22, PBuf.size()));
  f.Ptgs.assign(tokens.begin(), tokens.end());
  cells().StoreFormula();
}

}  // namespace lorvane
