/*
 * Packs hit-finding requests and answers into byte strings and unpacks them again. Nothing in the
 * bytes names a field, so an encoder and its decoder must handle the same fields in the same
 * order. Hits gather in a HitBatchWriter, whose take() yields one batch message, and encodeHitEnd
 * makes the message that closes the answer; decodeHitReply tells the two apart by their first
 * byte. The decoders accept a message whole or not at all: a value out of range, missing bytes or
 * bytes left over give nullopt.
 */
#include "isolation/hit_protocol.h"

#include <algorithm>

#include "isolation/reader_protocol.h"
#include "platform/byte_cursor.h"

namespace lorvane {
namespace {

constexpr std::uint8_t kBatchTag = 1;
constexpr std::uint8_t kEndTag = 2;

void putU8(std::string& out, std::uint8_t v) {
  out.push_back(static_cast<char>(v));
}
void putU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void putU64(std::string& out, std::uint64_t v) {
  putU32(out, static_cast<std::uint32_t>(v));
  putU32(out, static_cast<std::uint32_t>(v >> 32));
}
void putBytes(std::string& out, std::string_view bytes) {
  putU32(out, static_cast<std::uint32_t>(bytes.size()));
  out.append(bytes);
}
// The length counts UTF-16 units, not bytes: a text of 3 units takes 4 + 6 = 10 bytes.
void putText(std::string& out, std::u16string_view text) {
  putU32(out, static_cast<std::uint32_t>(text.size()));
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
}

// Returns a view, not a copy: a caller that keeps the bytes beyond the payload's life has to copy
// them, as the decoders do with std::string.
std::string_view takeBytes(ByteCursor& in) {
  std::uint32_t n = in.u32();
  auto span = in.bytes(n);
  return {reinterpret_cast<const char*>(span.data()), span.size()};
}
bool takeText(ByteCursor& in, std::u16string& text) {
  std::uint32_t units = in.u32();
  // Checked before the resize, so that a corrupt count cannot ask for a huge allocation. With 7
  // bytes left, at most 3 units pass.
  if (units > in.remaining() / 2) return false;
  text.resize(units);
  for (char16_t& c : text) c = in.u16();
  return true;
}
bool takeFlag(ByteCursor& in, bool& flag) {
  std::uint8_t v = in.u8();
  if (v > 1) return false;
  flag = v == 1;
  return true;
}

// The longest start of text that is at most limit bytes and ends at a character.
std::string_view cutAtCharacter(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[n] is the first byte left out; while it is a continuation byte, the cut lies inside a
  // character and moves back. "aé" is the bytes 61 C3 A9: with limit 2 the cut steps back from A9
  // to C3 and leaves "a".
  std::size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

bool takeHit(ByteCursor& in, hits::Hit& hit) {
  if (!takeText(in, hit.text)) return false;
  std::uint8_t kind = in.u8();
  // Checked before the cast, so that the place never holds a kind past kTextObject. A kind added
  // after that one is refused until this bound moves with it.
  if (kind > static_cast<std::uint8_t>(hits::PlaceKind::kTextObject)) return false;
  hit.place.kind = static_cast<hits::PlaceKind>(kind);
  hit.place.number = static_cast<std::int64_t>(in.u64());
  if (!takeText(in, hit.place.sheet) || hit.place.sheet.size() > kMaxSheetNameUnits) return false;
  hit.place.row = in.i32();
  hit.place.column = in.i32();
  const std::uint8_t story = in.u8();
  if (story > static_cast<std::uint8_t>(Story::kTextBox)) return false;
  hit.place.story = static_cast<Story>(story);
  hit.place.storyNumber = in.i32();
  if (!takeFlag(in, hit.place.recognised)) return false;
  if (!takeText(in, hit.context)) return false;
  hit.start = in.u32();
  hit.length = in.u32();
  // start is tested first, so the subtraction cannot wrap below zero. In a context of 10 units,
  // start 8 with length 2 passes and with length 3 is refused.
  if (hit.start > hit.context.size() || hit.length > hit.context.size() - hit.start) return false;
  return takeFlag(in, hit.cutBefore) && takeFlag(in, hit.cutAfter);
}

}  // namespace

// Looks at the first byte alone, to tell which decoder the payload is for; decodeHitRequest can
// still refuse it.
bool isHitRequest(std::string_view payload) {
  return !payload.empty() && static_cast<std::uint8_t>(payload[0]) == kHitRequestTag;
}

std::string encodeHitRequest(const HitFindRequest& request) {
  std::string out;
  putU8(out, kHitRequestTag);
  putU32(out, request.number);
  putU8(out, request.matchCase ? 1 : 0);
  putU8(out, request.allText ? 1 : 0);
  putU8(out, request.ocr ? 1 : 0);
  putBytes(out, std::string_view(request.ocrLanguages).substr(0, kMaxOcrLanguagesBytes));
  // Held at UINT32_MAX rather than just cast: a limit of 2^32 would otherwise arrive as 0.
  putU32(out,
         static_cast<std::uint32_t>(std::min<std::size_t>(request.limits.maxListed, UINT32_MAX)));
  putU64(out, request.limits.maxCounted);
  putU32(out, static_cast<std::uint32_t>(
                  std::min<std::size_t>(request.limits.textPieceBytes, UINT32_MAX)));
  putBytes(out, request.path);
  putText(out, request.texts);
  return out;
}

std::optional<HitFindRequest> decodeHitRequest(std::string_view payload) {
  try {
    ByteCursor in(payload.data(), payload.size());
    if (in.u8() != kHitRequestTag) return std::nullopt;
    HitFindRequest r;
    r.number = in.u32();
    if (!takeFlag(in, r.matchCase) || !takeFlag(in, r.allText) || !takeFlag(in, r.ocr))
      return std::nullopt;
    const std::string_view languages = takeBytes(in);
    if (languages.size() > kMaxOcrLanguagesBytes) return std::nullopt;
    r.ocrLanguages = std::string(languages);
    r.limits.maxListed = in.u32();
    r.limits.maxCounted = in.u64();
    r.limits.textPieceBytes = in.u32();
    if (r.limits.textPieceBytes == 0) return std::nullopt;
    r.path = std::string(takeBytes(in));
    if (!takeText(in, r.texts) || !in.atEnd()) return std::nullopt;
    return r;
  } catch (const TruncatedDataError&) {
    return std::nullopt;
  }
}

// The writer sets no bound on the number of hits: whoever fills it must call take() before it
// holds more than kMaxHitsPerMessage, since decodeHitReply refuses a larger batch.
void HitBatchWriter::add(const hits::Hit& hit) {
  putText(body_, hit.text);
  putU8(body_, static_cast<std::uint8_t>(hit.place.kind));
  putU64(body_, static_cast<std::uint64_t>(hit.place.number));
  putText(body_, std::u16string_view(hit.place.sheet).substr(0, kMaxSheetNameUnits));
  putU32(body_, static_cast<std::uint32_t>(hit.place.row));
  putU32(body_, static_cast<std::uint32_t>(hit.place.column));
  putU8(body_, static_cast<std::uint8_t>(hit.place.story));
  putU32(body_, static_cast<std::uint32_t>(hit.place.storyNumber));
  putU8(body_, hit.place.recognised ? 1 : 0);
  putText(body_, hit.context);
  putU32(body_, static_cast<std::uint32_t>(hit.start));
  putU32(body_, static_cast<std::uint32_t>(hit.length));
  putU8(body_, hit.cutBefore ? 1 : 0);
  putU8(body_, hit.cutAfter ? 1 : 0);
  ++count_;
}

// The 5 bytes are the tag and the 32-bit count. The count stands before the hits but is known only
// now, which is why they gather in body_ first. Call this with at least one hit added:
// decodeHitReply refuses a batch of none.
std::string HitBatchWriter::take() {
  std::string out;
  out.reserve(5 + body_.size());
  putU8(out, kBatchTag);
  putU32(out, static_cast<std::uint32_t>(count_));
  out += body_;
  body_.clear();
  count_ = 0;
  return out;
}

std::string encodeHitEnd(const HitReplyMessage& end) {
  std::string out;
  putU8(out, kEndTag);
  putU64(out, end.total);
  putU8(out, end.totalExact ? 1 : 0);
  putU8(out, end.cancelled ? 1 : 0);
  putBytes(out, cutAtCharacter(end.error, kMaxReplyEntryBytes));
  putU8(out, static_cast<std::uint8_t>(end.errorKind));
  putU8(out, end.ending ? 1 : 0);
  return out;
}

std::optional<HitReplyMessage> decodeHitReply(std::string_view payload) {
  try {
    ByteCursor in(payload.data(), payload.size());
    HitReplyMessage m;
    std::uint8_t tag = in.u8();
    if (tag == kBatchTag) {
      std::uint32_t count = in.u32();
      if (count == 0 || count > kMaxHitsPerMessage) return std::nullopt;
      m.hits.resize(count);
      for (hits::Hit& hit : m.hits)
        if (!takeHit(in, hit)) return std::nullopt;
    } else if (tag == kEndTag) {
      m.end = true;
      m.total = in.u64();
      if (!takeFlag(in, m.totalExact) || !takeFlag(in, m.cancelled)) return std::nullopt;
      std::string_view error = takeBytes(in);
      if (error.size() > kMaxReplyEntryBytes) return std::nullopt;
      m.error = std::string(error);
      std::uint8_t kind = in.u8();
      if (kind >= kFailureKinds.size()) return std::nullopt;
      m.errorKind = static_cast<FailureKind>(kind);
      if (!takeFlag(in, m.ending)) return std::nullopt;
    } else {
      return std::nullopt;
    }
    if (!in.atEnd()) return std::nullopt;
    return m;
  } catch (const TruncatedDataError&) {
    return std::nullopt;
  }
}

}  // namespace lorvane
