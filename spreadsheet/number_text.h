// The text of a number as the scan sees it: the general format with 15
// significant digits, no thousands separator, the user's decimal separator.
#pragma once

#include <string>

namespace lorvane {

// Appends the text of value to out, with decimalSeparator as the separator.
void appendNumberText(double value, char16_t decimalSeparator, std::u16string& out);
// The text of value with the user's decimal separator (platform/locale_settings.h).
std::u16string numberText(double value);

}  // namespace lorvane
