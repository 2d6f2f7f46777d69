/*
 * Turns the requests and replies of document matching into byte strings and back, and handles the
 * length that goes before each message. Fields go without names in a fixed order, so one added to
 * an encoder must be read at the same place by its decoder. A reply is brought within the bounds
 * before it is encoded, whereas the decoders trim nothing and refuse what breaks a rule. While a
 * reply is awaited, a one-byte message can report a recognised page; isPageRecognised has to be
 * asked before decodeReply, which would refuse that byte.
 */
#include "isolation/reader_protocol.h"

#include <algorithm>
#include <cstdio>

#include "matchers/failure_messages.h"
#include "platform/byte_cursor.h"

namespace lorvane {
namespace {

void putU8(std::string& out, std::uint8_t v) {
  out.push_back(static_cast<char>(v));
}
void putU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void putBytes(std::string& out, std::string_view bytes) {
  putU32(out, static_cast<std::uint32_t>(bytes.size()));
  out.append(bytes);
}

std::string_view takeBytes(ByteCursor& in) {
  std::uint32_t n = in.u32();
  auto span = in.bytes(n);
  return {reinterpret_cast<const char*>(span.data()), span.size()};
}

bool takeFlag(ByteCursor& in, bool& flag) {
  std::uint8_t v = in.u8();
  if (v > 1) return false;
  flag = v == 1;
  return true;
}

}  // namespace

std::string encodeRequest(const ReaderRequest& request) {
  std::string out;
  // The kind comes first, where a hit request has kHitRequestTag, so no kind may be given that
  // byte.
  putU8(out, documentKindByte(request.kind));
  putU8(out, request.matchCase ? 1 : 0);
  putU8(out, request.allText ? 1 : 0);
  putU8(out, request.ocr ? 1 : 0);
  putBytes(out, request.ocrLanguages);
  putBytes(out, request.path);
  putU32(out, static_cast<std::uint32_t>(request.texts.size()));
  for (char16_t c : request.texts) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  putBytes(out, request.cacheFolder);
  // The low half goes first: 5 GiB is 0x140000000 and is sent as 0x40000000, then 1.
  putU32(out, static_cast<std::uint32_t>(request.cacheLimitBytes));
  putU32(out, static_cast<std::uint32_t>(request.cacheLimitBytes >> 32));
  putU8(out, request.hitsFollow ? 1 : 0);
  putU8(out, request.finishKeeping ? 1 : 0);
  return out;
}

std::optional<ReaderRequest> decodeRequest(std::string_view payload) {
  try {
    ByteCursor in(payload.data(), payload.size());
    ReaderRequest r;
    std::optional<DocumentKind> kind = documentKindFromByte(in.u8());
    if (!kind) return std::nullopt;
    r.kind = *kind;
    if (!takeFlag(in, r.matchCase) || !takeFlag(in, r.allText) || !takeFlag(in, r.ocr))
      return std::nullopt;
    const std::string_view languages = takeBytes(in);
    if (languages.size() > kMaxOcrLanguagesBytes) return std::nullopt;
    r.ocrLanguages = std::string(languages);
    r.path = std::string(takeBytes(in));
    std::uint32_t units = in.u32();
    if (units > in.remaining() / 2) return std::nullopt;
    r.texts.resize(units);
    for (char16_t& c : r.texts) c = in.u16();
    r.cacheFolder = std::string(takeBytes(in));
    r.cacheLimitBytes = in.u32();
    r.cacheLimitBytes |= static_cast<std::uint64_t>(in.u32()) << 32;
    // The operands are evaluated from left to right, so hitsFollow is read before finishKeeping,
    // as they were written, and atEnd() is asked only once both are taken.
    if (!takeFlag(in, r.hitsFollow) || !takeFlag(in, r.finishKeeping) || !in.atEnd())
      return std::nullopt;
    return r;
  } catch (const TruncatedDataError&) {
    return std::nullopt;
  }
}

namespace {

// The longest prefix of text of at most n bytes that ends at a character boundary.
std::string_view utf8Prefix(std::string_view text, std::size_t n) {
  if (text.size() <= n) return text;
  std::size_t end = n;
  // Back over continuation bytes to the lead byte of the character that is cut.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

constexpr std::string_view kCutMark = "…";

std::string fittedText(const std::string& text) {
  if (text.size() <= kMaxReplyEntryBytes) return text;
  FailureFields f = splitFailureEntry(text);
  // All that stays beside the reason: message, path, two separators and the mark, 3 bytes in
  // UTF-8. A message of 10 bytes and a path of 100 make 115, which leaves 65536 - 115 = 65421
  // bytes for the reason.
  const std::size_t kept = f.message.size() + f.path.size() + 2 + kCutMark.size();
  if (!f.path.empty() && kept < kMaxReplyEntryBytes) {
    std::string out(f.message);
    out += '|';
    out += utf8Prefix(f.reason, kMaxReplyEntryBytes - kept);
    out += kCutMark;
    out += '|';
    out += f.path;
    return out;
  }
  // With no path to save, or when message and path alone fill the bound, the text simply loses its
  // end.
  return std::string(utf8Prefix(text, kMaxReplyEntryBytes - kCutMark.size())) +
         std::string(kCutMark);
}

}  // namespace

void fitReply(ReaderReply& reply, std::string_view path) {
  if (reply.entries.size() > kMaxReplyEntries) {
    // One place is kept for the closing entry, so 63 entries stay: of 70, left is 70 - 63 = 7.
    const std::size_t left = reply.entries.size() - (kMaxReplyEntries - 1);
    reply.entries.resize(kMaxReplyEntries - 1);
    char reason[96];
    std::snprintf(reason, sizeof reason, failure_messages::kReaderReplyCut, left);
    reply.entries.push_back(
        {std::string(failure_messages::kReader) + reason + "|" + std::string(path),
         FailureKind::kOther});
  }
  // Done after the closing entry is added, because a long path can push that one past the bound
  // too.
  for (FailureEntry& e : reply.entries) e.text = fittedText(e.text);
}

std::string encodeReply(const ReaderReply& given) {
  // The reply is copied only when something in it breaks a bound; otherwise given is encoded
  // directly.
  const ReaderReply* fitted = &given;
  ReaderReply copy;
  bool within = given.entries.size() <= kMaxReplyEntries;
  for (const FailureEntry& e : given.entries)
    within = within && e.text.size() <= kMaxReplyEntryBytes;
  if (!within) {
    copy = given;
    // The path is read from given and not from copy, because fitReply drops entries of copy before
    // it uses the path.
    fitReply(copy, given.entries.empty() ? std::string_view()
                                         : splitFailureEntry(given.entries.back().text).path);
    fitted = &copy;
  }
  const ReaderReply& reply = *fitted;
  std::string out;
  putU8(out, reply.found ? 1 : 0);
  putU8(out, reply.notes.wordUnavailable ? 1 : 0);
  putU8(out, reply.ending ? 1 : 0);
  std::size_t count = std::min(reply.entries.size(), kMaxReplyEntries);
  putU32(out, static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    putBytes(out, reply.entries[i].text);
    putU8(out, static_cast<std::uint8_t>(reply.entries[i].kind));
  }
  putBytes(out, utf8Prefix(reply.runError, kMaxReplyEntryBytes));
  putBytes(out, utf8Prefix(reply.cacheOff, kMaxReplyEntryBytes));
  return out;
}

std::optional<ReaderReply> decodeReply(std::string_view payload) {
  try {
    ByteCursor in(payload.data(), payload.size());
    ReaderReply r;
    if (!takeFlag(in, r.found) || !takeFlag(in, r.notes.wordUnavailable) || !takeFlag(in, r.ending))
      return std::nullopt;
    std::uint32_t count = in.u32();
    if (count > kMaxReplyEntries) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::string_view text = takeBytes(in);
      if (text.size() > kMaxReplyEntryBytes) return std::nullopt;
      std::uint8_t kind = in.u8();
      // The number must be below the size of kFailureKinds before it is cast, so a kind missing
      // from that table makes the whole reply malformed.
      if (kind >= kFailureKinds.size()) return std::nullopt;
      r.entries.push_back({std::string(text), static_cast<FailureKind>(kind)});
    }
    std::string_view runError = takeBytes(in);
    if (runError.size() > kMaxReplyEntryBytes) return std::nullopt;
    r.runError = std::string(runError);
    std::string_view cacheOff = takeBytes(in);
    if (cacheOff.size() > kMaxReplyEntryBytes) return std::nullopt;
    r.cacheOff = std::string(cacheOff);
    if (!in.atEnd()) return std::nullopt;
    return r;
  } catch (const TruncatedDataError&) {
    return std::nullopt;
  }
}

namespace {
// One byte no reply starts with (a reply's first byte is a flag, 0 or 1).
constexpr char kPageRecognisedByte = '\x50';
}  // namespace

std::string encodePageRecognised() {
  return std::string(1, kPageRecognisedByte);
}

// A reply takes at least 15 bytes (three flags, the entry count and two lengths), so the size
// alone already keeps the two apart.
bool isPageRecognised(std::string_view payload) {
  return payload.size() == 1 && payload[0] == kPageRecognisedByte;
}

// The length goes out as 32 bits and is not checked here; matchInHelper refuses a payload over
// kMaxReaderMessageBytes before framing it.
std::string frameMessage(std::string_view payload) {
  std::string out;
  out.reserve(4 + payload.size());
  putU32(out, static_cast<std::uint32_t>(payload.size()));
  out.append(payload);
  return out;
}

std::uint32_t framedLength(const unsigned char prefix[4]) {
  // Each byte is widened before its shift: an unsigned char would be promoted to int, where a top
  // byte of 0x80 or more does not fit after a shift by 24. The bytes 00 01 00 00 give 256.
  return static_cast<std::uint32_t>(prefix[0]) | (static_cast<std::uint32_t>(prefix[1]) << 8) |
         (static_cast<std::uint32_t>(prefix[2]) << 16) |
         (static_cast<std::uint32_t>(prefix[3]) << 24);
}

}  // namespace lorvane
