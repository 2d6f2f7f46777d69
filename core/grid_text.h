// The text forms of a result row's size and date-time cells, shared by the window,
// the result list files and list mode.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/date_time.h"

namespace lorvane {

// A cell text that does not convert back (list mode). The message names the text.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "512 B", "1.00 K", "12.34 M", "5.00 G" with the user's decimal separator.
std::string sizetostr(std::int64_t bytes);
// Reads a size text back: the number before the last two characters (held as a
// 32-bit float) times the unit of the last character; 0 for an unknown unit.
// Throws ConversionError when the number part is not a number.
std::int64_t strtosize(std::string_view text);

// A path as the grid's file-name cell holds it (UTF-16), and back. Paths are bytes:
// the cell holds their UTF-8 as text, and each byte that is not part of well-formed
// UTF-8 as one unit U+DC80..U+DCFF (a lone low surrogate, which no UTF-8 text
// gives), so that every path comes back byte for byte. Other lone surrogates (only
// typed text could hold them) become U+FFFD on the way back.
std::u16string pathToGridText(std::string_view path);
std::string gridTextToPath(std::u16string_view text);

// Date-time cell text and back (throws ConversionError).
inline std::string datetimetostr(DateTime value) {
  return dateTimeToText(value);
}
DateTime strtodatetime(std::string_view text);

}  // namespace lorvane
