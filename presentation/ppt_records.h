// The records of the "PowerPoint Document" stream that the reader looks at, and their
// common 8-byte header.
#pragma once

#include <cstdint>

#include "platform/byte_cursor.h"

namespace lorvane::presentation {

// Record types (RT_*).
enum : std::uint16_t {
  kRtDocument = 0x03E8,
  kRtSlide = 0x03EE,
  kRtSlideAtom = 0x03EF,
  kRtNotes = 0x03F0,
  kRtSlidePersistAtom = 0x03F3,
  kRtDrawing = 0x040C,  // PPDrawing
  kRtOutlineTextRefAtom = 0x0F9E,
  kRtTextHeaderAtom = 0x0F9F,
  kRtTextCharsAtom = 0x0FA0,
  kRtTextBytesAtom = 0x0FA8,
  kRtSlideListWithText = 0x0FF0,
  kRtUserEditAtom = 0x0FF5,
  kRtCurrentUserAtom = 0x0FF6,
  kRtPersistDirectoryAtom = 0x1772,
};

// SlideListWithText instances.
inline constexpr std::uint16_t kSlideList = 0;
inline constexpr std::uint16_t kNotesList = 2;

// CurrentUserAtom.headerToken of an encrypted document.
inline constexpr std::uint32_t kEncryptedDocumentToken = 0xF3D1C4DF;

// RecordHeader.
struct RecordHeader {
  std::uint8_t version = 0;    // recVer: 0xF for a container
  std::uint16_t instance = 0;  // recInstance
  std::uint16_t type = 0;      // recType
  std::uint32_t length = 0;    // recLen: bytes of the body
  bool isContainer() const { return version == 0xF; }
};

inline RecordHeader readRecordHeader(ByteCursor& in) {
  RecordHeader h;
  std::uint16_t verAndInstance = in.u16();
  h.version = static_cast<std::uint8_t>(verAndInstance & 0x0F);
  h.instance = static_cast<std::uint16_t>(verAndInstance >> 4);
  h.type = in.u16();
  h.length = in.u32();
  return h;
}

}  // namespace lorvane::presentation
