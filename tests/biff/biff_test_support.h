// Helpers of the BIFF reader tests: a writer of BIFF record streams, the load steps
// of a workbook around the reader, and a scan helper.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "spreadsheet/biff/biff_reader.h"
#include "spreadsheet/read_error.h"
#include "spreadsheet/workbook.h"

namespace lorvane::testing {

// Little-endian record bodies and streams.
class Bytes {
 public:
  Bytes& u8(std::uint8_t v) {
    data.push_back(v);
    return *this;
  }
  Bytes& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& f64(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return u32(static_cast<std::uint32_t>(bits)).u32(static_cast<std::uint32_t>(bits >> 32));
  }
  Bytes& raw(const std::vector<std::uint8_t>& v) {
    data.insert(data.end(), v.begin(), v.end());
    return *this;
  }
  Bytes& ascii(const std::string& s) {
    data.insert(data.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& utf16(const std::u16string& s) {
    for (char16_t c : s) u16(c);
    return *this;
  }
  Bytes& zeros(std::size_t n) {
    data.resize(data.size() + n, 0);
    return *this;
  }
  std::vector<std::uint8_t> data;
};

class BiffStream {
 public:
  BiffStream& record(std::uint16_t id, const Bytes& body) { return record(id, body.data); }
  BiffStream& record(std::uint16_t id, const std::vector<std::uint8_t>& body) {
    out.u16(id).u16(static_cast<std::uint16_t>(body.size())).raw(body);
    return *this;
  }
  BiffStream& bof(std::uint16_t dt, bool biff8 = true) {
    Bytes b;
    b.u16(biff8 ? 0x0600 : 0x0500).u16(dt);
    if (biff8)
      b.u16(0x0DBB).u16(0x07CC).u32(0x000080C9).u32(0x00000206);
    else
      b.u16(0x0DBB).u16(0x07CC);
    return record(0x0809, b);
  }
  BiffStream& eof() { return record(0x000A, Bytes()); }
  // BOUNDSHEET, BIFF8 form with a compressed name.
  BiffStream& boundSheet(const std::string& name, std::uint8_t type = 0, std::uint8_t state = 0) {
    Bytes b;
    b.u32(0).u8(state).u8(type).u8(static_cast<std::uint8_t>(name.size())).u8(0).ascii(name);
    return record(0x0085, b);
  }
  BiffStream& boundSheet5(const std::string& name, std::uint8_t type = 0) {
    Bytes b;
    b.u32(0).u8(0).u8(type).u8(static_cast<std::uint8_t>(name.size())).ascii(name);
    return record(0x0085, b);
  }
  // SST of compressed strings, all in one record.
  BiffStream& sst(std::initializer_list<std::string> strings) {
    Bytes b;
    b.u32(static_cast<std::uint32_t>(strings.size()))
        .u32(static_cast<std::uint32_t>(strings.size()));
    for (const std::string& s : strings) b.u16(static_cast<std::uint16_t>(s.size())).u8(0).ascii(s);
    return record(0x00FC, b);
  }
  BiffStream& labelSst(int row, int col, std::uint32_t index, int ixfe = 15) {
    Bytes b;
    b.u16(row).u16(col).u16(ixfe).u32(index);
    return record(0x00FD, b);
  }
  BiffStream& label(int row, int col, const std::u16string& text, bool wide) {
    Bytes b;
    b.u16(row).u16(col).u16(15).u16(static_cast<std::uint16_t>(text.size())).u8(wide ? 1 : 0);
    for (char16_t c : text) wide ? b.u16(c) : b.u8(static_cast<std::uint8_t>(c));
    return record(0x0204, b);
  }
  BiffStream& number(int row, int col, double v) {
    Bytes b;
    b.u16(row).u16(col).u16(15).f64(v);
    return record(0x0203, b);
  }
  // A minimal BIFF8 workbook: globals with the sheets, then one substream per
  // worksheet holding the given records.
  std::vector<std::uint8_t> bytes() const { return out.data; }

  Bytes out;
};

// FORMULA record body with the given 8-byte value and tokens.
inline Bytes formulaBody(int row, int col, const Bytes& value,
                         const std::vector<std::uint8_t>& rgce, std::uint16_t grbit = 0) {
  Bytes b;
  b.u16(row)
      .u16(col)
      .u16(15)
      .raw(value.data)
      .u16(grbit)
      .u32(0)
      .u16(static_cast<std::uint16_t>(rgce.size()))
      .raw(rgce);
  return b;
}
// A special FormulaValue: type 0 text, 1 boolean, 2 error, 3 empty text.
inline Bytes specialValue(std::uint8_t type, std::uint8_t value = 0) {
  Bytes b;
  b.u8(type).u8(0).u8(value).u8(0).u8(0).u8(0).u16(0xFFFF);
  return b;
}
inline Bytes doubleValue(double d) {
  return Bytes().f64(d);
}

// Runs a load as the loading door does it: clear, read, then the after-read steps.
template <typename Load>
void loadInto(TXLSWorkbook& wb, Load load) {
  wb.FManager.setVersion(xvExcel97);
  wb.Clear(0);
  wb.FManager.BeforeRead();
  load();
  wb.AfterRead();
  wb.FManager.AfterRead();
}

inline void loadStream(TXLSWorkbook& wb, const std::vector<std::uint8_t>& stream,
                       TExcelVersion version = xvExcel97) {
  loadInto(wb, [&] { loadBiffStream(stream, version, wb); });
}

// True when a cell of the workbook contains text (case-sensitive unless told).
inline bool finds(TXLSWorkbook& wb, const std::u16string& text, bool caseInsensitive = false) {
  wb.BeginFindText();
  return wb.FindText(text, caseInsensitive);
}
inline bool finds(TXLSWorkbook& wb, const std::string& utf8, bool caseInsensitive = false) {
  return finds(wb, utf8ToUtf16(utf8), caseInsensitive);
}

}  // namespace lorvane::testing
