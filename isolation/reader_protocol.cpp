#include "isolation/reader_protocol.h"

#include <algorithm>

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
  putU8(out, static_cast<std::uint8_t>(request.kind));
  putU8(out, request.matchCase ? 1 : 0);
  putU8(out, request.wordAvailable ? 1 : 0);
  putU8(out, request.allText ? 1 : 0);
  putBytes(out, request.path);
  putU32(out, static_cast<std::uint32_t>(request.texts.size()));
  for (char16_t c : request.texts) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

std::optional<ReaderRequest> decodeRequest(std::string_view payload) {
  try {
    ByteCursor in(payload.data(), payload.size());
    ReaderRequest r;
    std::uint8_t kind = in.u8();
    if (kind < static_cast<std::uint8_t>(ReaderKind::kPdf) ||
        kind > static_cast<std::uint8_t>(ReaderKind::kOfd))
      return std::nullopt;
    r.kind = static_cast<ReaderKind>(kind);
    if (!takeFlag(in, r.matchCase) || !takeFlag(in, r.wordAvailable) || !takeFlag(in, r.allText))
      return std::nullopt;
    r.path = std::string(takeBytes(in));
    std::uint32_t units = in.u32();
    if (units > in.remaining() / 2) return std::nullopt;
    r.texts.resize(units);
    for (char16_t& c : r.texts) c = in.u16();
    if (!in.atEnd()) return std::nullopt;
    return r;
  } catch (const TruncatedDataError&) {
    return std::nullopt;
  }
}

std::string encodeReply(const ReaderReply& reply) {
  std::string out;
  putU8(out, reply.found ? 1 : 0);
  putU8(out, reply.wordAvailable ? 1 : 0);
  putU8(out, reply.ending ? 1 : 0);
  std::size_t count = std::min(reply.entries.size(), kMaxReplyEntries);
  putU32(out, static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view text = reply.entries[i].text;
    putBytes(out, text.substr(0, kMaxReplyEntryBytes));
    putU8(out, static_cast<std::uint8_t>(reply.entries[i].kind));
  }
  return out;
}

std::optional<ReaderReply> decodeReply(std::string_view payload) {
  try {
    ByteCursor in(payload.data(), payload.size());
    ReaderReply r;
    if (!takeFlag(in, r.found) || !takeFlag(in, r.wordAvailable) || !takeFlag(in, r.ending))
      return std::nullopt;
    std::uint32_t count = in.u32();
    if (count > kMaxReplyEntries) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::string_view text = takeBytes(in);
      if (text.size() > kMaxReplyEntryBytes) return std::nullopt;
      std::uint8_t kind = in.u8();
      if (kind >= kFailureKinds.size()) return std::nullopt;
      r.entries.push_back({std::string(text), static_cast<FailureKind>(kind)});
    }
    if (!in.atEnd()) return std::nullopt;
    return r;
  } catch (const TruncatedDataError&) {
    return std::nullopt;
  }
}

std::string frameMessage(std::string_view payload) {
  std::string out;
  out.reserve(4 + payload.size());
  putU32(out, static_cast<std::uint32_t>(payload.size()));
  out.append(payload);
  return out;
}

std::uint32_t framedLength(const unsigned char prefix[4]) {
  return static_cast<std::uint32_t>(prefix[0]) | (static_cast<std::uint32_t>(prefix[1]) << 8) |
         (static_cast<std::uint32_t>(prefix[2]) << 16) |
         (static_cast<std::uint32_t>(prefix[3]) << 24);
}

}  // namespace lorvane
