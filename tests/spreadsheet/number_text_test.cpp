/*
 * Checks how doubles become text, by three routes. A table of values goes through
 * appendNumberText, which yields UTF-16 that textOf turns into UTF-8 for comparing. A random run
 * sets shortDecimalDigits against roundedDigits, digit for digit. A last test swaps the decimal
 * separator.
 */
#include "spreadsheet/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/text_codec.h"

namespace lorvane {
namespace {

// Starts from an empty string, so the result holds just what appendNumberText appended.
std::string textOf(double value, char16_t separator = u'.') {
  std::u16string out;
  appendNumberText(value, separator, out);
  return utf16ToUtf8(out);
}

TEST(NumberText, GeneralFormatWith15SignificantDigits) {
  const double inf = std::numeric_limits<double>::infinity();
  // Several cases sit on both sides of the switch to exponent form: 0.0001 stays plain while
  // 0.00001 becomes 1E-5, and the 15-digit 123456789012345 stays plain while 1e15 becomes 1E15.
  const std::vector<std::pair<double, std::string>> cases = {
      {1, "1"},
      {1234.5, "1234.5"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {0.000123, "0.000123"},
      {1e15, "1E15"},
      {123456789012345, "123456789012345"},
      {-2.5, "-2.5"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {100, "100"},
      {1e20, "1E20"},
      {-0.1234567890123456, "-0.123456789012346"},
      {0.1 + 0.2, "0.3"},
      {12345.678, "12345.678"},
      {1.5e-10, "1.5E-10"},
      {1e100, "1E100"},
      {-1e-100, "-1E-100"},
      {1234567890123456789.0, "1.23456789012346E18"},
      {5e-324, "4.94065645841247E-324"},
      {1.7976931348623157e308, "1.79769313486232E308"},
      // A 5 in the 16th digit rounds away from zero, even on an exact tie.
      {1000000000000005.0, "1.00000000000001E15"},
      {-1000000000000005.0, "-1.00000000000001E15"},
      {999999999999999.5, "1E15"},  // the rounding carries into a new digit
      {0.0, "0"},
      {-0.0, "0"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {inf, "INF"},
      {-inf, "-INF"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(textOf(value), expected) << "value " << value;
  }
}

// The quick way for short decimals gives the general way's digits wherever it answers:
// decimals of every length and scale, their neighbouring doubles, and random doubles.
TEST(NumberText, ShortDecimalsHaveTheGeneralDigits) {
  // The fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937_64 random(29);
  int quick = 0;
  // A value the quick way declines is skipped without being counted. A failed ASSERT leaves only
  // this lambda; the loop below goes on.
  const auto check = [&quick](double magnitude) {
    SignificantDigits fast;
    if (!shortDecimalDigits(magnitude, fast)) return;
    ++quick;
    const SignificantDigits general = roundedDigits(magnitude);
    ASSERT_EQ(std::string(fast.digits, fast.count), std::string(general.digits, general.count))
        << std::hexfloat << magnitude;
    ASSERT_EQ(fast.exponent, general.exponent) << std::hexfloat << magnitude;
  };
  static const double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
  for (int i = 0; i < 300000; ++i) {
    // Lengths run from 1 to 16, one digit more than the text keeps.
    const int digits = 1 + static_cast<int>(random() % 16);
    std::uint64_t n = random() % static_cast<std::uint64_t>(std::pow(10.0, digits));
    if (i % 7 == 0) n = static_cast<std::uint64_t>(std::pow(10.0, digits)) - 1;  // 99...9
    // Up to 15 digits, n and the power are both exact doubles, so the single division gives the
    // double nearest to the decimal: 12345 / 1e3 is the double for 12.345.
    const double value = static_cast<double>(n) / kPowers[random() % 8];
    check(value);
    check(std::nextafter(value, 0.0));
    check(std::nextafter(value, 1e300));
    double any;
    // The shift clears the sign bit and the top exponent bit, so the double is finite, not
    // negative and below 2; no NaN or infinity gets in.
    const std::uint64_t bits = random() >> 2;
    std::memcpy(&any, &bits, sizeof any);
    check(std::fabs(any));
  }
  // Guards against an empty pass: declined values are not compared, so at least 100001 of the
  // 1200000 checks must have got an answer.
  EXPECT_GT(quick, 100000) << "the quick way answered too rarely to be tested";
}

// Only the separator changes; a number written without one, such as 1E20, stays the same.
TEST(NumberText, UsesTheGivenDecimalSeparator) {
  EXPECT_EQ(textOf(1234.5, u','), "1234,5");
  EXPECT_EQ(textOf(0.0001, u','), "0,0001");
  EXPECT_EQ(textOf(1.5e-10, u','), "1,5E-10");
  EXPECT_EQ(textOf(1e20, u','), "1E20");
}

}  // namespace
}  // namespace lorvane
