// The text of a number as the scan sees it: the general format with 15
// significant digits, no thousands separator, the user's decimal separator.
#pragma once

#include <string>

namespace lorvane {

// Appends the text of value to out, with decimalSeparator as the separator.
void appendNumberText(double value, char16_t decimalSeparator, std::u16string& out);
// The text of value with the user's decimal separator (platform/locale_settings.h).
std::u16string numberText(double value);

// The first steps of appendNumberText, for a magnitude (finite, above 0): its rounding to
// 15 significant digits as 0.d1d2...dn x 10^exponent, trailing zeros dropped.
struct SignificantDigits {
  char digits[18];
  int count = 0;
  int exponent = 0;
};
// The general way: 18 digits, rounded by the 16th.
SignificantDigits roundedDigits(double magnitude);
// The quick way for a magnitude that is the double nearest a decimal of at most 15
// digits with a few of them after the point (prices, measures): the same digits, or
// false when it is no such magnitude.
bool shortDecimalDigits(double magnitude, SignificantDigits& out);

}  // namespace lorvane
