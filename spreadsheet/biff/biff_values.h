// The values of BIFF cell records that every BIFF version writes alike: the error codes
// of BOOLERR and FORMULA results, and RK numbers.
#pragma once

#include <cstdint>
#include <cstring>

#include "spreadsheet/cell_types.h"

namespace lorvane::biff_values {

// The cell error of a BIFF error code; errUnknown for a code no version defines.
inline TXLSCellError cellError(std::uint8_t code) {
  switch (code) {
    case 0x00:
      return errNull;
    case 0x07:
      return errDiv0;
    case 0x0F:
      return errValue;
    case 0x17:
      return errRef;
    case 0x1D:
      return errName;
    case 0x24:
      return errNum;
    case 0x2A:
      return errNA;
    default:
      return errUnknown;
  }
}

// An RkNumber: bit 0 divides by 100, bit 1 marks a 30-bit signed integer; otherwise
// the upper 30 bits are the high bits of a double. The division by 100 is done in
// extended precision, then rounded once to a double.
inline double rkValue(std::uint32_t rk) {
  long double value;
  if (rk & 2) {
    value = static_cast<long double>(static_cast<std::int32_t>(rk & 0xFFFFFFFCu) / 4);
  } else {
    std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    value = d;
  }
  if (rk & 1) value /= 100;
  return static_cast<double>(value);
}

}  // namespace lorvane::biff_values
