#include "platform/byte_search.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace lorvane {
namespace {

// A rough guess of how common each byte is in the text files people search:
// ASCII letters, blanks and line ends, and the UTF-8 lead bytes of CJK text.
// Lower is rarer. The search filters on two rare bytes of the needle.
int commonness(unsigned char b) {
  if (b == ' ' || b == '\n' || b == '\r' || b == '\t') return 100;
  if (b >= 0xE4 && b <= 0xE9) return 90;  // CJK lead bytes in UTF-8
  if (b && std::strchr("etaoinsrhldcu", b)) return 80;
  if (b >= 'a' && b <= 'z') return 60;
  if (b >= 0x80 && b <= 0xBF) return 40;  // continuation bytes: many, but spread out
  if (b >= 'A' && b <= 'Z') return 35;
  if (b >= '0' && b <= '9') return 35;
  if (b >= 0xB0 && b <= 0xF7) return 30;  // GBK lead bytes
  return 20;
}

// Two bytes of one character (a UTF-8 sequence, a GBK pair) occur together as often
// as the character does, so a pair filter on them lets every occurrence of that
// character through. Bytes this far apart belong to different characters.
constexpr std::size_t kPairDistance = 3;

bool haveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

// The positions at+0 ... at+31 where both rare bytes sit.
__attribute__((target("avx2"))) inline __m256i candidatesAvx2(const char* at, std::size_t rare1,
                                                              std::size_t rare2, __m256i v1,
                                                              __m256i v2) {
  __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + rare1));
  __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + rare2));
  return _mm256_and_si256(_mm256_cmpeq_epi8(a, v1), _mm256_cmpeq_epi8(b, v2));
}

// The first candidate of mask (bit k: position at + k) where the whole needle sits.
inline std::size_t verify(const char* h, std::size_t at, unsigned mask, std::string_view needle) {
  while (mask) {
    unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
    if (std::memcmp(h + at + k, needle.data(), needle.size()) == 0) return at + k;
    mask &= mask - 1;
  }
  return std::string_view::npos;
}

// Searches 32 positions at a time from from; sets stoppedAt to the first position it
// did not look at (fewer than 32 remain) when it finds nothing.
__attribute__((target("avx2"))) std::size_t findAvx2(const char* h, std::size_t n, std::size_t from,
                                                     std::string_view needle, std::size_t rare1,
                                                     std::size_t rare2, std::size_t& stoppedAt) {
  const __m256i v1 = _mm256_set1_epi8(needle[rare1]);
  const __m256i v2 = _mm256_set1_epi8(needle[rare2]);
  const std::size_t last = n - needle.size();  // the last start position
  std::size_t i = from;
  // Two blocks a round, tested together: most rounds hold no candidate at all.
  while (i + 64 <= last + 1) {
    __m256i c1 = candidatesAvx2(h + i, rare1, rare2, v1, v2);
    __m256i c2 = candidatesAvx2(h + i + 32, rare1, rare2, v1, v2);
    __m256i any = _mm256_or_si256(c1, c2);
    if (!_mm256_testz_si256(any, any)) {
      std::size_t hit = verify(h, i, static_cast<unsigned>(_mm256_movemask_epi8(c1)), needle);
      if (hit == std::string_view::npos)
        hit = verify(h, i + 32, static_cast<unsigned>(_mm256_movemask_epi8(c2)), needle);
      if (hit != std::string_view::npos) return hit;
    }
    i += 64;
  }
  while (i + 32 <= last + 1) {
    __m256i c = candidatesAvx2(h + i, rare1, rare2, v1, v2);
    std::size_t hit = verify(h, i, static_cast<unsigned>(_mm256_movemask_epi8(c)), needle);
    if (hit != std::string_view::npos) return hit;
    i += 32;
  }
  stoppedAt = i;
  return std::string_view::npos;
}

}  // namespace

ByteSearcher::ByteSearcher(std::string_view needle) : needle_(needle) {
  const std::size_t m = needle.size();
  if (m < 2) return;
  auto score = [&](std::size_t i) { return commonness(static_cast<unsigned char>(needle[i])); };
  std::size_t best = 0;
  for (std::size_t i = 1; i < m; ++i)
    if (score(i) < score(best)) best = i;
  // The second byte as far from the first as the needle allows, up to kPairDistance,
  // and the rarest among those.
  std::size_t reach = 0;
  for (std::size_t i = 0; i < m; ++i) reach = std::max(reach, i > best ? i - best : best - i);
  const std::size_t minDistance = std::min(reach, kPairDistance);
  std::size_t second = best == 0 ? m - 1 : 0;
  int secondScore = 1000;
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t distance = i > best ? i - best : best - i;
    if (distance < minDistance) continue;
    if (score(i) < secondScore) {
      secondScore = score(i);
      second = i;
    }
  }
  rare1_ = best < second ? best : second;
  rare2_ = best < second ? second : best;
}

std::size_t ByteSearcher::find(std::string_view hay, std::size_t from) const {
  const std::size_t m = needle_.size();
  const std::size_t n = hay.size();
  if (m >= 2 && from <= n && m <= n - from && haveAvx2()) {
    std::size_t stoppedAt = from;
    std::size_t hit = findAvx2(hay.data(), n, from, needle_, rare1_, rare2_, stoppedAt);
    if (hit != std::string_view::npos) return hit;
    return findSse2(hay, stoppedAt);  // the last positions, fewer than 32
  }
  return findSse2(hay, from);
}

std::size_t ByteSearcher::findSse2(std::string_view hay, std::size_t from) const {
  const std::size_t m = needle_.size();
  const std::size_t n = hay.size();
  if (from > n || m > n - from) return std::string_view::npos;
  if (m == 0) return from;
  const char* h = hay.data();
  if (m == 1) {
    const void* hit = std::memchr(h + from, needle_[0], n - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - h) : std::string_view::npos;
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
