/*
 * Converts on demand: read() hands out out_ and, once that is used up, calls refill(), which adds
 * up to kReadPiece bytes to raw_, converts the whole units and keeps the rest for the next round.
 */
#include "package/utf16_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/text_codec.h"

namespace lorvane {

Utf16ToUtf8Stream::Utf16ToUtf8Stream(InputStream& in, bool bigEndian, std::string_view first)
    : in_(in), bigEndian_(bigEndian), raw_(first) {}

std::size_t Utf16ToUtf8Stream::read(void* buffer, std::size_t n) {
  // A refill can succeed yet yield nothing, as when only one byte has arrived; returning 0 then
  // would look like the end of the stream.
  while (outPos_ == out_.size()) {
    if (!refill()) return 0;
  }
  const std::size_t take = std::min(n, out_.size() - outPos_);
  std::memcpy(buffer, out_.data() + outPos_, take);
  outPos_ += take;
  return take;
}

// Converts the next piece; false when nothing is left.
bool Utf16ToUtf8Stream::refill() {
  out_.clear();
  outPos_ = 0;
  if (ended_) return false;
  const std::size_t held = raw_.size();
  raw_.resize(held + kReadPiece);
  const std::size_t got = in_.read(raw_.data() + held, kReadPiece);
  raw_.resize(held + got);
  if (got == 0) ended_ = true;
  if (raw_.empty()) return false;

  // Whole units only, and a high surrogate waits for its partner, until the end.
  std::size_t usable = ended_ ? raw_.size() : raw_.size() & ~std::size_t{1};
  // With 7 bytes held, usable is 6; if the last of those units is 0xD83D it drops to 4 and 3 bytes
  // wait. At the end nothing is held back, so raw_ empties.
  if (!ended_ && usable >= 2) {
    const auto* last = reinterpret_cast<const std::uint8_t*>(raw_.data()) + usable - 2;
    const unsigned unit = bigEndian_ ? (last[0] << 8 | last[1]) : (last[1] << 8 | last[0]);
    if (unit >= 0xD800 && unit <= 0xDBFF) usable -= 2;
  }
  std::u16string units;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(raw_.data()),
                                            usable);
  if (bigEndian_) {
    appendUtf16Be(bytes, units);
  } else {
    appendUtf16Le(bytes, units);
  }
  raw_.erase(0, usable);
  out_ = utf16ToUtf8(units);
  return true;
}

}  // namespace lorvane
