#include "spreadsheet/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/locale_settings.h"

namespace lorvane {
namespace {

constexpr int kSignificantDigits = 15;

void appendUnsigned(std::uint64_t value, std::u16string& out) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  for (char* p = buf; p < res.ptr; ++p) out.push_back(static_cast<char16_t>(*p));
}

}  // namespace

SignificantDigits roundedDigits(double magnitude) {
  // 18 significant digits first, then round to 15 by the 16th digit, a 5 rounding
  // away from zero; going through 18 digits keeps a long run of 9s or 0s past the
  // 16th digit from deciding the rounding twice.
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf - 1, magnitude, std::chars_format::scientific, 17);
  *res.ptr = '\0';  // to_chars does not end the text; atoi below reads to the end
  // buf: d.ddddddddddddddddde[+-]xx
  SignificantDigits out;
  char* digits = out.digits;
  int n = 0;
  const char* p = buf;
  for (; p < res.ptr && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9' && n < 18) digits[n++] = *p;
  }
  const int exponent10 = (p < res.ptr) ? std::atoi(p + 1) : 0;
  // value = 0.d1d2... * 10^E
  int e = exponent10 + 1;
  bool carry = n > kSignificantDigits && digits[kSignificantDigits] >= '5';
  n = std::min(n, kSignificantDigits);
  for (int i = n - 1; carry && i >= 0; --i) {
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      carry = false;
    }
  }
  if (carry) {  // 999...9 rounded up to 1000...0
    digits[0] = '1';
    for (int i = 1; i < n; ++i) digits[i] = '0';
    ++e;
  }
  while (n > 1 && digits[n - 1] == '0') --n;
  out.count = n;
  out.exponent = e;
  return out;
}

bool shortDecimalDigits(double magnitude, SignificantDigits& out) {
  // magnitude = N / 10^k with N below 10^15 and the division (both exact as doubles,
  // so rounded once) giving magnitude back: magnitude is then the double nearest the
  // decimal N / 10^k, within 2^-53 of it, far nearer than half a unit of its 15th
  // digit, so rounding it to 15 digits gives that decimal's digits.
  static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
  if (!(magnitude >= 1e-6 && magnitude < 1e15)) return false;
  for (int k = 1; k < static_cast<int>(std::size(kPowers)); ++k) {
    const double scaled = std::nearbyint(magnitude * kPowers[k]);
    if (scaled >= 1e15) return false;
    if (scaled < 1 || scaled / kPowers[k] != magnitude) continue;
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(scaled));
    int n = static_cast<int>(res.ptr - buf);
    const int integerDigits = n - k;
    while (n > 1 && buf[n - 1] == '0') --n;
    std::copy(buf, buf + n, out.digits);
    out.count = n;
    out.exponent = integerDigits;
    return true;
  }
  return false;
}

void appendNumberText(double value, char16_t decimalSeparator, std::u16string& out) {
  if (std::isnan(value)) {
    out += u"NAN";
    return;
  }
  if (std::isinf(value)) {
    out += value > 0 ? u"INF" : u"-INF";
    return;
  }
  if (value == 0) {
    out.push_back(u'0');
    return;
  }
  const bool negative = value < 0;
  const double magnitude = std::fabs(value);
  if (negative) out.push_back(u'-');

  // Whole numbers below 10^15 have at most 15 digits: their text is the integer.
  if (magnitude < 1e15 && magnitude == std::trunc(magnitude)) {
    appendUnsigned(static_cast<std::uint64_t>(magnitude), out);
    return;
  }

  SignificantDigits rounded;
  if (!shortDecimalDigits(magnitude, rounded)) rounded = roundedDigits(magnitude);
  const char* digits = rounded.digits;
  const int n = rounded.count;
  const int e = rounded.exponent;
  if (e >= -3 && e <= 15) {
    if (e <= 0) {
      out.push_back(u'0');
      out.push_back(decimalSeparator);
      out.append(static_cast<std::size_t>(-e), u'0');
      for (int i = 0; i < n; ++i) out.push_back(static_cast<char16_t>(digits[i]));
    } else {
      for (int i = 0; i < e; ++i) out.push_back(i < n ? static_cast<char16_t>(digits[i]) : u'0');
      if (n > e) {
        out.push_back(decimalSeparator);
        for (int i = e; i < n; ++i) out.push_back(static_cast<char16_t>(digits[i]));
      }
    }
    return;
  }
  out.push_back(static_cast<char16_t>(digits[0]));
  if (n > 1) {
    out.push_back(decimalSeparator);
    for (int i = 1; i < n; ++i) out.push_back(static_cast<char16_t>(digits[i]));
  }
  out.push_back(u'E');
  const int shown = e - 1;
  if (shown < 0) out.push_back(u'-');
  appendUnsigned(static_cast<std::uint64_t>(std::abs(shown)), out);
}

std::u16string numberText(double value) {
  std::u16string out;
  appendNumberText(value, decimalSeparator(), out);
  return out;
}

}  // namespace lorvane
