#include "core/grid_text.h"

#include <gtest/gtest.h>

#include "platform/locale_settings.h"

namespace lorvane {
namespace {

TEST(SizeText, FormsAndReadsBack) {
  struct Case {
    std::int64_t bytes;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0, "0 B"},           {512, "512 B"},          {1023, "1023 B"},
      {1024, "1.00 K"},     {1048575, "1024.00 K"},  {1048576, "1.00 M"},
      {5368709120, "5.00 G"}, {12636, "12.34 K"},
  };
  for (const Case& c : cases) EXPECT_EQ(sizetostr(c.bytes), c.text) << c.bytes;
  EXPECT_EQ(strtosize("1.50 M"), 1572864);
  EXPECT_EQ(strtosize("512 B"), 512);
  EXPECT_EQ(strtosize("3.00 X"), 0);
  EXPECT_EQ(strtosize("12.34 K"), 12636);
  for (const char* bad : {"", "K", "abc K", "1.2.3 K", "  K"})
    EXPECT_THROW(strtosize(bad), ConversionError) << bad;
}

TEST(SizeText, UsesTheUsersDecimalSeparator) {
  setDecimalSeparator(u',');
  EXPECT_EQ(sizetostr(1536), "1,50 K");
  EXPECT_EQ(strtosize("1,50 K"), 1536);
  EXPECT_THROW(strtosize("1.50 K"), ConversionError);
  setDecimalSeparator(u'.');
}

TEST(DateTimeText, ConversionErrorsNameTheText) {
  try {
    strtodatetime("yesterday");
    FAIL();
  } catch (const ConversionError& e) {
    EXPECT_NE(std::string(e.what()).find("yesterday"), std::string::npos);
  }
}

}  // namespace
}  // namespace lorvane
