#include "platform/byte_search.h"

#include <emmintrin.h>

#include <cstring>
#include <string>

namespace lorvane {
namespace {

// A rough guess of how common each byte is in the text files people search:
// ASCII letters, blanks and line ends, and the UTF-8 lead bytes of CJK text.
// Lower is rarer. The search filters on the two rarest bytes of the needle.
int commonness(unsigned char b) {
  if (b == ' ' || b == '\n' || b == '\r' || b == '\t') return 100;
  if (b >= 0xE4 && b <= 0xE9) return 90;  // CJK lead bytes in UTF-8
  if (std::strchr("etaoinsrhldcu", b) && b) return 80;
  if (b >= 'a' && b <= 'z') return 60;
  if (b >= 0x80 && b <= 0xBF) return 40;  // continuation bytes: many, but spread out
  if (b >= 'A' && b <= 'Z') return 35;
  if (b >= '0' && b <= '9') return 35;
  if (b >= 0xB0 && b <= 0xF7) return 30;  // GBK lead bytes
  return 20;
}

}  // namespace

ByteSearcher::ByteSearcher(std::string_view needle) : needle_(needle) {
  if (needle.size() < 2) return;
  std::size_t best = 0, second = needle.size() - 1;
  for (std::size_t i = 0; i < needle.size(); ++i)
    if (commonness(static_cast<unsigned char>(needle[i])) <
        commonness(static_cast<unsigned char>(needle[best])))
      best = i;
  int secondScore = 1000;
  for (std::size_t i = 0; i < needle.size(); ++i) {
    if (i == best) continue;
    int score = commonness(static_cast<unsigned char>(needle[i]));
    if (score < secondScore) {
      secondScore = score;
      second = i;
    }
  }
  rare1_ = best < second ? best : second;
  rare2_ = best < second ? second : best;
}

std::size_t ByteSearcher::find(std::string_view hay, std::size_t from) const {
  const std::size_t m = needle_.size();
  const std::size_t n = hay.size();
  if (from > n || m > n - from) return std::string_view::npos;
  if (m == 0) return from;
  const char* h = hay.data();
  if (m == 1) {
    const void* hit = std::memchr(h + from, needle_[0], n - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - h)
               : std::string_view::npos;
  }
  // Candidate positions are those where both rare bytes sit at their offsets;
  // sixteen positions are tested at once, and only candidates are compared whole.
  const __m128i v1 = _mm_set1_epi8(needle_[rare1_]);
  const __m128i v2 = _mm_set1_epi8(needle_[rare2_]);
  std::size_t i = from;
  const std::size_t last = n - m;  // the last start position
  while (i + 16 <= last + 1) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + rare1_));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + rare2_));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, v1), _mm_cmpeq_epi8(b, v2))));
    while (mask) {
      unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
      if (std::memcmp(h + i + k, needle_.data(), m) == 0) return i + k;
      mask &= mask - 1;
    }
    i += 16;
  }
  for (; i <= last; ++i)
    if (h[i + rare1_] == needle_[rare1_] && std::memcmp(h + i, needle_.data(), m) == 0) return i;
  return std::string_view::npos;
}

std::size_t findBytes(std::string_view hay, std::string_view needle, std::size_t from) {
  return ByteSearcher(needle).find(hay, from);
}

}  // namespace lorvane
