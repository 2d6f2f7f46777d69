// Record ids of the BIFF record stream that the reader steers by or reads.
#pragma once

#include <cstdint>

namespace lorvane::biff_records {

inline constexpr std::uint16_t kInteger2 = 0x0002;  // BIFF2 INTEGER
inline constexpr std::uint16_t kNumber2 = 0x0003;   // BIFF2 NUMBER
inline constexpr std::uint16_t kLabel2 = 0x0004;    // BIFF2 LABEL
inline constexpr std::uint16_t kFormula = 0x0006;
inline constexpr std::uint16_t kEof = 0x000A;
inline constexpr std::uint16_t kFilePass = 0x002F;
inline constexpr std::uint16_t kContinue = 0x003C;
inline constexpr std::uint16_t kRk2 = 0x007E;
inline constexpr std::uint16_t kBoundSheet = 0x0085;
inline constexpr std::uint16_t kShrFmla2 = 0x00BC;
inline constexpr std::uint16_t kMulRk = 0x00BD;
inline constexpr std::uint16_t kMulBlank = 0x00BE;
inline constexpr std::uint16_t kRString = 0x00D6;
inline constexpr std::uint16_t kMsoDrawingGroup = 0x00EB;
inline constexpr std::uint16_t kMsoDrawing = 0x00EC;
inline constexpr std::uint16_t kSst = 0x00FC;
inline constexpr std::uint16_t kLabelSst = 0x00FD;
inline constexpr std::uint16_t kUsersViewBegin = 0x01AA;
inline constexpr std::uint16_t kUsersViewEnd = 0x01AB;
inline constexpr std::uint16_t kBlank = 0x0201;
inline constexpr std::uint16_t kNumber = 0x0203;
inline constexpr std::uint16_t kLabel = 0x0204;
inline constexpr std::uint16_t kBoolErr = 0x0205;
inline constexpr std::uint16_t kString = 0x0207;
inline constexpr std::uint16_t kRow = 0x0208;
inline constexpr std::uint16_t kArray = 0x0221;
inline constexpr std::uint16_t kRk = 0x027E;
inline constexpr std::uint16_t kBof4 = 0x0409;
inline constexpr std::uint16_t kShrFmla = 0x04BC;
inline constexpr std::uint16_t kBof8 = 0x0809;

// Every record id whose low byte is 0x09 is a BOF (0x0009, 0x0209, 0x0409, 0x0809).
inline constexpr bool isBof(std::uint16_t id) {
  return (id & 0xFF) == 0x09;
}

// Substream types of the BOF record (its dt field).
inline constexpr std::uint16_t kBofGlobals = 0x0005;
inline constexpr std::uint16_t kBofVbModule = 0x0006;
inline constexpr std::uint16_t kBofWorksheet = 0x0010;
inline constexpr std::uint16_t kBofChart = 0x0020;
inline constexpr std::uint16_t kBofMacroSheet = 0x0040;
inline constexpr std::uint16_t kBofWorkspace = 0x0100;

// Largest body of one physical record in BIFF8 and in BIFF5 and earlier.
inline constexpr std::size_t kMaxRecordBiff8 = 8224;
inline constexpr std::size_t kMaxRecordBiff5 = 2080;

}  // namespace lorvane::biff_records
