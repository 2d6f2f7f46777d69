/*
 * Serves bytes from memory and drains a stream into one string, piece by piece, up to a limit.
 */
#include "package/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace lorvane {

std::size_t MemoryInputStream::read(void* buffer, std::size_t n) {
  std::size_t take = std::min(n, bytes_.size() - pos_);
  std::memcpy(buffer, bytes_.data() + pos_, take);
  pos_ += take;
  return take;
}

std::string readWholeStream(InputStream& in, std::size_t limit, const std::string& message) {
  std::string out;
  char piece[65536];
  for (;;) {
    std::size_t got = in.read(piece, sizeof piece);
    if (got == 0) break;
    // out never grows past limit, so the subtraction cannot wrap, where a sum could overflow.
    if (got > limit - out.size()) throw PackageError(message);
    out.append(piece, got);
  }
  return out;
}

}  // namespace lorvane
