// Fast search for a byte, or a byte string, in a larger one. Used by the text matcher
// on whole files, where it decides most of a run's time, and by the workbook reader's
// raw path on markup.
#pragma once

#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lorvane {

// Offset of the first occurrence of needle in hay at or after from, or npos.
std::size_t findBytes(std::string_view hay, std::string_view needle, std::size_t from = 0);

// The first c in [p, end), or null. The distances here are mostly a few bytes:
// sixteen bytes compared at once, without the cost of a library call.
inline const char* findByte(const char* p, const char* end, char c) {
  // Markup mostly follows markup: the byte at hand is often the one wanted.
  if (p < end && *p == c) return p;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(c);
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted));
    if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
  }
#endif
  for (; p < end; ++p) {
    if (*p == c) return p;
  }
  return nullptr;
}

// A needle prepared once and searched for in many haystacks. Holds a view of the
// needle: the bytes must outlive the searcher.
class ByteSearcher {
 public:
  explicit ByteSearcher(std::string_view needle);
  // 32 positions at a time where the processor has AVX2, else 16.
  std::size_t find(std::string_view hay, std::size_t from = 0) const;
  // The search 16 positions at a time, as on a processor without AVX2 (public so that
  // the tests check both against a plain search).
  std::size_t findSse2(std::string_view hay, std::size_t from = 0) const;
  const std::string_view needle() const { return needle_; }

 private:
  std::string_view needle_;
  // Offsets of two bytes that look rare and, where the needle is long enough, lie
  // in different characters: positions where both sit are the only candidates.
  std::size_t rare1_ = 0, rare2_ = 0;
};

}  // namespace lorvane
