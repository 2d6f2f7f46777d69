// The messages between the program and its reader helpers (lorvane-reader): one
// request per file, one reply to it, each sent as a 4-byte little-endian length and
// that many bytes. Lengths, counts and sizes are bounded on both sides: a reply that
// breaks a bound is a fault of the helper, never read past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "matchers/failure_log.h"

namespace lorvane {

// Which content matcher the helper runs for a file.
enum class ReaderKind : std::uint8_t {
  kPdf = 1,
  kWordOrWps = 2,  // Word while it is available, else WPS (".doc", ".docx")
  kWps = 3,
  kExcel = 4,  // also WPS spreadsheets
  kSlides = 5,
  kOpenDocument = 6,  // text and presentations
  kOpenDocumentSheet = 7,
  kRtf = 8,
  kOfd = 9,
};

struct ReaderRequest {
  ReaderKind kind = ReaderKind::kPdf;
  bool matchCase = true;      // the run's match-case flag
  bool wordAvailable = true;  // the run's word-processor flag as the caller sees it
  bool allText = false;       // the run's all-text flag
  std::string path;           // UTF-8
  std::u16string texts;       // ","-separated, as the matchers take them
};

struct ReaderReply {
  bool found = false;
  bool wordAvailable = true;          // false once the Word matcher found no word processor
  bool ending = false;                // the helper ends after this reply (it ran out of memory)
  std::vector<FailureEntry> entries;  // failure-log entries with their kinds, in order
};

// Bounds of a message and of what a reply carries.
inline constexpr std::uint32_t kMaxReaderMessageBytes = 16u << 20;
inline constexpr std::size_t kMaxReplyEntries = 64;
inline constexpr std::size_t kMaxReplyEntryBytes = 64u << 10;

// A message's bytes without its length prefix. Entries beyond the bounds are cut:
// the first kMaxReplyEntries, each text to kMaxReplyEntryBytes. Each entry goes as its
// text and one byte of its kind; a reply with a kind outside FailureKind is malformed.
std::string encodeRequest(const ReaderRequest& request);
std::string encodeReply(const ReaderReply& reply);
// nullopt for bytes that are not a well-formed message.
std::optional<ReaderRequest> decodeRequest(std::string_view payload);
std::optional<ReaderReply> decodeReply(std::string_view payload);

// The length prefix and the payload, ready to write.
std::string frameMessage(std::string_view payload);
// The payload length a 4-byte prefix announces.
std::uint32_t framedLength(const unsigned char prefix[4]);

}  // namespace lorvane
