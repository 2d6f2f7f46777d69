/*
 * Converts sizes, paths and date-times between their values and the text of a grid cell. Sizes are
 * written with two decimals from 1 K upwards, so reading one back gives a rounded count, while
 * paths survive the round trip byte for byte. Both directions of the size conversion use the
 * user's decimal separator and go through "." internally.
 */
#include "core/grid_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/locale_settings.h"
#include "platform/text_codec.h"

namespace lorvane {
namespace {

std::string withSeparator(std::string s) {
  char16_t sep = decimalSeparator();
  if (sep == u'.') return s;
  std::string sepUtf8 = utf16ToUtf8(std::u16string(1, sep));
  auto dot = s.find('.');
  if (dot != std::string::npos) s.replace(dot, 1, sepUtf8);
  return s;
}

std::string fixed2(double v, const char* unit) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f %s", v, unit);
  return withSeparator(buf);
}

}  // namespace

// The unit is chosen before rounding, so 1048575 bytes become "1024.00 K" rather than "1.00 M".
// Negative counts fall into the first branch and are written as plain bytes.
std::string sizetostr(std::int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  if (bytes < 1048576) return fixed2(static_cast<double>(bytes) / 1024.0, "K");
  if (bytes < 1073741824) return fixed2(static_cast<double>(bytes) / 1048576.0, "M");
  return fixed2(static_cast<double>(bytes) / 1073741824.0, "G");
}

std::int64_t strtosize(std::string_view text) {
  auto notANumber = [&] {
    return ConversionError("'" + std::string(text) + "' is not a valid floating point value");
  };
  if (text.size() < 2) throw notANumber();
  char unit = text.back();
  // Drops the blank and the unit letter: "1.50 K" leaves "1.50", which gives 1.5 * 1024 = 1536.
  std::u16string number = utf8ToUtf16(text.substr(0, text.size() - 2));
  // The number in the user's notation: blanks around it, a sign, the decimal separator.
  std::string ascii;
  for (char16_t c : number) {
    if (c == decimalSeparator())
      ascii.push_back('.');
    else if (c == u'.')
      throw notANumber();  // a "." is no decimal separator where the user's is another
    else if (c < 0x80)
      ascii.push_back(static_cast<char>(c));
    else
      throw notANumber();
  }
  std::size_t b = ascii.find_first_not_of(' ');
  std::size_t e = ascii.find_last_not_of(' ');
  if (b == std::string::npos) throw notANumber();
  ascii = ascii.substr(b, e - b + 1);
  // from_chars accepts a leading minus sign but no plus sign.
  if (!ascii.empty() && ascii.front() == '+') ascii.erase(0, 1);
  double value = 0;
  auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  if (ec != std::errc() || ptr != ascii.data() + ascii.size()) throw notANumber();
  // A float keeps 24 significant bits, so "16777217 B" reads back as 16777216.
  float single = static_cast<float>(value);
  double factor;
  switch (unit) {
    case 'B':
      factor = 1;
      break;
    case 'K':
      factor = 1024;
      break;
    case 'M':
      factor = 1048576;
      break;
    case 'G':
      factor = 1073741824;
      break;
    default:
      return 0;
  }
  double product = std::trunc(static_cast<double>(single) * factor);
  // The limit lies just below 2^63, so the cast cannot overflow; written as a negated "less than",
  // the test also rejects NaN.
  if (!(std::fabs(product) < 9.2e18)) throw notANumber();
  return static_cast<std::int64_t>(product);
}

std::u16string pathToGridText(std::string_view path) {
  std::u16string out;
  out.reserve(path.size());
  std::size_t start = 0;  // the run of well-formed UTF-8 not yet converted
  std::size_t i = 0;
  while (i < path.size()) {
    if (static_cast<unsigned char>(path[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = utf8SequenceLength(path, i);
    if (n > 0) {
      i += n;
      continue;
    }
    appendUtf8AsUtf16(path.substr(start, i - start), out);
    // Only bytes from 0x80 up get here, so 0xE9 becomes U+DCE9. The well-formed run before it has
    // to be converted first to keep the order.
    out.push_back(static_cast<char16_t>(0xDC00 | static_cast<unsigned char>(path[i])));
    start = ++i;
  }
  appendUtf8AsUtf16(path.substr(start), out);
  return out;
}

std::string gridTextToPath(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;  // the run of text not yet converted
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t u = text[i];
    // Pairs must be skipped before the test for escaped bytes: U+1F480 is D83D DC80, and its
    // second unit would otherwise be taken for the byte 0x80.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;  // a pair: ordinary text
      continue;
    }
    if (u >= 0xDC80 && u <= 0xDCFF) {
      out += utf16ToUtf8(text.substr(start, i - start));
      out.push_back(static_cast<char>(u & 0xFF));
      start = i + 1;
    }
  }
  out += utf16ToUtf8(text.substr(start));
  return out;
}

DateTime strtodatetime(std::string_view text) {
  auto v = textToDateTime(text);
  if (!v) throw ConversionError("'" + std::string(text) + "' is not a valid date and time");
  return *v;
}

}  // namespace lorvane
