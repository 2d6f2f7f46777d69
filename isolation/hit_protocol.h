// The messages of hit finding between the program and a reader helper: one request
// for a file, answered by any number of batches of hits (each one message) and one
// end message with the count and any failure. The framing and the bound of a message
// are those of reader_protocol.h; a hit request starts with a byte no match request
// starts with, so one helper serves both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hits/hit.h"
#include "isolation/reader_protocol.h"

namespace lorvane {

inline constexpr std::uint8_t kHitRequestTag = 0xA1;

struct HitFindRequest {
  // Tells the requests apart for a stop (HelperProcess::interrupt): a stop of one
  // request that reaches the helper late never stops the next.
  std::uint32_t number = 0;
  std::string path;      // as the file system has it
  std::u16string texts;  // ","-separated, as the search takes them
  bool matchCase = true;
  bool allText = false;
  bool ocr = false;
  std::string ocrLanguages = kDefaultOcrLanguages;
  hits::HitLimits limits;
};

// One message of the answer: a batch of hits in document order, or the end.
struct HitReplyMessage {
  bool end = false;
  std::vector<hits::Hit> hits;  // a batch: at most kMaxHitsPerMessage
  // The end: what hits::HitResult says beside its hits.
  std::uint64_t total = 0;
  bool totalExact = true;
  bool cancelled = false;
  std::string error;  // at most kMaxReplyEntryBytes, cut at a character
  FailureKind errorKind = FailureKind::kOther;
  bool ending = false;  // the helper ends after this message (it ran out of memory)
};

// Bounds of what a batch carries. A helper sends a batch at its first hit, then at
// kHitsPerBatch hits or kHitBatchBytes, whichever comes first.
inline constexpr std::size_t kMaxHitsPerMessage = 256;
inline constexpr std::size_t kHitsPerBatch = 200;
inline constexpr std::size_t kHitBatchBytes = 256u << 10;
// Texts longer than this (in UTF-16 units) are not sent for hits: a batch of their
// hits could break the bound of a message.
inline constexpr std::size_t kMaxHitTextUnits = 1u << 20;
// A sheet name longer than this is cut on the way (real ones have at most 31).
inline constexpr std::size_t kMaxSheetNameUnits = 4096;

bool isHitRequest(std::string_view payload);
std::string encodeHitRequest(const HitFindRequest& request);
std::optional<HitFindRequest> decodeHitRequest(std::string_view payload);

// Appends one hit to a batch being built (its encoded bytes) and counts it.
class HitBatchWriter {
 public:
  void add(const hits::Hit& hit);
  std::size_t count() const { return count_; }
  std::size_t bytes() const { return body_.size(); }
  bool empty() const { return count_ == 0; }
  // The batch's message payload; the writer is empty again.
  std::string take();

 private:
  std::string body_;
  std::size_t count_ = 0;
};

std::string encodeHitEnd(const HitReplyMessage& end);
// nullopt for bytes that are not a well-formed message.
std::optional<HitReplyMessage> decodeHitReply(std::string_view payload);

}  // namespace lorvane
