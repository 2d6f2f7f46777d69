#include "core/grid_text.h"

#include <gtest/gtest.h>

#include "platform/locale_settings.h"
#include "platform/text_codec.h"

namespace lorvane {
namespace {

TEST(SizeText, FormsAndReadsBack) {
  struct Case {
    std::int64_t bytes;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0, "0 B"},
      {512, "512 B"},
      {1023, "1023 B"},
      {1024, "1.00 K"},
      {1048575, "1024.00 K"},
      {1048576, "1.00 M"},
      {5368709120, "5.00 G"},
      {12636, "12.34 K"},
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

// The grid holds text; a file name that is not UTF-8 used to become U+FFFD there and
// no longer named its file once saved, loaded or searched again in list mode.
TEST(PathText, EveryPathComesBackByteForByte) {
  const std::vector<std::string> paths = {
      "",
      "/plain/ascii.txt",
      "/合同/报告.doc",
      "/emoji/\xF0\x9F\x98\x80.txt",
      "/latin1/caf\xE9.txt",          // a lone byte above 0x7F
      "/gbk/\xBA\xCF\xCD\xAC.txt",    // GBK bytes, not UTF-8
      "/surrogate/\xED\xA0\x80.txt",  // an encoded surrogate is not UTF-8
      "/overlong/\xC0\xAF.txt",
      "/cut/\xE5\x90",
      "\xFF\xFE\x80",
      "/mixed/\xE5\x90\x88\xE9\xF0\x9F\x98\x80\x80",
  };
  for (const std::string& path : paths) {
    std::u16string text = pathToGridText(path);
    EXPECT_EQ(gridTextToPath(text), path) << path;
    if (isValidUtf8(path)) {
      EXPECT_EQ(text, utf8ToUtf16(path)) << "UTF-8 shows as itself: " << path;
    }
  }
  // Each byte that is not UTF-8 is one unit of its own.
  EXPECT_EQ(pathToGridText("a\xE9"
                           "b"),
            (std::u16string{u'a', char16_t(0xDCE9), u'b'}));
  // A lone surrogate typed by hand (outside the byte range) cannot name a file.
  EXPECT_EQ(gridTextToPath(std::u16string{u'a', char16_t(0xD800), u'b'}),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
}  // namespace lorvane
