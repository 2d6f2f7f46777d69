#include "platform/byte_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace lorvane {
namespace {

// The vectorised search must agree with the plain one everywhere, including hits
// at the very start and end, overlapping candidates and needles longer than the hay.
TEST(ByteSearch, AgreesWithPlainFindOnRandomData) {
  std::mt19937 rng(99);
  const std::string alphabet = "ab \xE5\xB9\xB4\n";
  for (int round = 0; round < 20000; ++round) {
    std::string hay(rng() % 80, ' ');
    for (char& c : hay) c = alphabet[rng() % alphabet.size()];
    std::string needle(1 + rng() % 6, ' ');
    for (char& c : needle) c = alphabet[rng() % alphabet.size()];
    std::size_t from = hay.empty() ? 0 : rng() % (hay.size() + 1);
    ASSERT_EQ(findBytes(hay, needle, from), std::string_view(hay).find(needle, from))
        << "round " << round;
  }
  EXPECT_EQ(findBytes("abc", "", 1), 1u);
  EXPECT_EQ(findBytes("abc", "abcd"), std::string_view::npos);
  EXPECT_EQ(findBytes("abc", "c", 4), std::string_view::npos);
}

}  // namespace
}  // namespace lorvane
