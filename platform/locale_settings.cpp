#include "platform/locale_settings.h"

#include <atomic>
#include <clocale>
#include <string>

#include "platform/text_codec.h"

namespace lorvane {
namespace {
std::atomic<char16_t> gDecimalSeparator{u'.'};
}

void initLocaleFromEnvironment() {
  // Read the user's numeric conventions, then put the C locale back so that the
  // C library's own number formatting and parsing stay predictable.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = previous ? previous : "C";
  if (std::setlocale(LC_NUMERIC, "")) {
    const std::lconv* lc = std::localeconv();
    if (lc && lc->decimal_point && *lc->decimal_point) {
      std::u16string sep = utf8ToUtf16(lc->decimal_point);
      if (!sep.empty()) gDecimalSeparator = sep[0];
    }
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
}

char16_t decimalSeparator() {
  return gDecimalSeparator;
}
void setDecimalSeparator(char16_t separator) {
  gDecimalSeparator = separator;
}

}  // namespace lorvane
