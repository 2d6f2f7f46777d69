// Fast search for a byte string in a larger one. Used by the text matcher on whole
// files, where it decides most of a run's time.
#pragma once

#include <cstddef>
#include <string_view>

namespace lorvane {

// Offset of the first occurrence of needle in hay at or after from, or npos.
std::size_t findBytes(std::string_view hay, std::string_view needle, std::size_t from = 0);

// A needle prepared once and searched for in many haystacks.
class ByteSearcher {
 public:
  explicit ByteSearcher(std::string_view needle);
  std::size_t find(std::string_view hay, std::size_t from = 0) const;
  const std::string_view needle() const { return needle_; }

 private:
  std::string_view needle_;
  std::size_t rare1_ = 0, rare2_ = 0;  // offsets of the two rarest-looking bytes
};

}  // namespace lorvane
