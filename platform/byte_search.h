// Fast search for a byte string in a larger one. Used by the text matcher on whole
// files, where it decides most of a run's time.
#pragma once

#include <cstddef>
#include <string_view>

namespace lorvane {

// Offset of the first occurrence of needle in hay at or after from, or npos.
std::size_t findBytes(std::string_view hay, std::string_view needle, std::size_t from = 0);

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
