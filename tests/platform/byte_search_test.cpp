#include "platform/byte_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace lorvane {
namespace {

// The vectorised searches (32 and 16 positions at a time) must agree with the plain
// one everywhere, including hits at the very start and end, overlapping candidates,
// hits in the last positions that a wide block cannot cover, and needles longer than
// the hay.
TEST(ByteSearch, AgreesWithPlainFindOnRandomData) {
  std::mt19937 rng(99);
  const std::string alphabet = "ab \xE5\xB9\xB4\n";
  for (int round = 0; round < 40000; ++round) {
    std::string hay(rng() % (round % 4 == 0 ? 300 : 80), ' ');
    for (char& c : hay) c = alphabet[rng() % alphabet.size()];
    std::string needle(1 + rng() % 9, ' ');
    for (char& c : needle) c = alphabet[rng() % alphabet.size()];
    std::size_t from = hay.empty() ? 0 : rng() % (hay.size() + 1);
    const std::size_t expected = std::string_view(hay).find(needle, from);
    ASSERT_EQ(findBytes(hay, needle, from), expected) << "round " << round;
    ASSERT_EQ(ByteSearcher(needle).findSse2(hay, from), expected) << "round " << round;
  }
  EXPECT_EQ(findBytes("abc", "", 1), 1u);
  EXPECT_EQ(findBytes("abc", "abcd"), std::string_view::npos);
  EXPECT_EQ(findBytes("abc", "c", 4), std::string_view::npos);
}

// A CJK needle in a long CJK text: one hit at each place a block boundary can fall.
TEST(ByteSearch, FindsACjkNeedleAtEveryOffsetOfALongText) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "年度的一是在不了有和人这中大为";
  const std::string needle = "预算审批表";
  for (std::size_t at = 0; at + needle.size() <= 700; ++at) {
    std::string hay = text.substr(0, 700);
    hay.replace(at, needle.size(), needle);
    ASSERT_EQ(findBytes(hay, needle), std::string_view(hay).find(needle)) << at;
    ASSERT_EQ(ByteSearcher(needle).findSse2(hay), std::string_view(hay).find(needle)) << at;
  }
}

}  // namespace
}  // namespace lorvane
