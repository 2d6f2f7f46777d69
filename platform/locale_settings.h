// The user's number formatting. initLocaleFromEnvironment() is called once at
// start by each program; until then the C locale's "." is used.
#pragma once

namespace lorvane {

void initLocaleFromEnvironment();
// The user's decimal separator (LC_NUMERIC), a single character; "." under the C locale.
char16_t decimalSeparator();
// For tests: force a separator.
void setDecimalSeparator(char16_t separator);

}  // namespace lorvane
