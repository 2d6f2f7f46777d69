#include "platform/text_codec.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "test_support.h"

namespace lorvane {
namespace {

std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(TextCodec, Utf8DecodesWellFormedAndReplacesMalformedSubparts) {
  struct Case {
    std::string in;
    std::u16string out;
  };
  const std::vector<Case> cases = {
      {"abc", u"abc"},
      {"\xE4\xB8\xAD\xE6\x96\x87", u"中文"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},              // overlong NUL
      {"\xED\xA0\x80x", u"\uFFFD\uFFFD\uFFFDx"},  // encoded surrogate
      {"\xE4\xB8", u"\uFFFD"},                    // cut off at the end
      {"\xE4\xB8"
       "a",
       u"\uFFFD"
       "a"},                        // cut off before ASCII
      {"\x80z", u"\uFFFDz"},        // stray continuation byte
      {"\xEF\xBF\xBD", u"\uFFFD"},  // a real replacement character
  };
  for (const Case& c : cases) EXPECT_EQ(utf8ToUtf16(c.in), c.out) << c.in;
}

TEST(TextCodec, Utf16RoundTripAndLoneSurrogates) {
  std::u16string text = u"Lorvane 搜索 \U0001F600";
  EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(text)), text);
  EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(TextCodec, Utf16ByteOrders) {
  std::u16string le, be;
  appendUtf16Le(bytesOf(std::string("A\0\x2D\x4E", 4)), le);
  appendUtf16Be(bytesOf(std::string("\0A\x4E\x2D\x01", 5)), be);
  EXPECT_EQ(le, u"A中");
  EXPECT_EQ(be, u"A中\uFFFD");  // an odd last byte
}

TEST(TextCodec, CodePage936) {
  EXPECT_EQ(decodeCodePage(bytesOf("\xC4\xE3\xBA\xC3 GBK"), 936), u"你好 GBK");
  EXPECT_EQ(decodeCodePage(bytesOf("\x80"), 936), u"\u20AC");
  // A lead byte without a valid trail: the lead becomes U+FFFD and the next byte is read again.
  EXPECT_EQ(decodeCodePage(bytesOf("\xC4 A"), 936), u"\uFFFD A");
  EXPECT_EQ(decodeCodePage(bytesOf("\xC4"), 936), u"\uFFFD");
  EXPECT_EQ(lorvane::testing::encodeCodePage(u"你好A", 936),
            "\xC4\xE3\xBA\xC3"
            "A");
}

TEST(TextCodec, CodePage1252) {
  EXPECT_EQ(decodeCodePage(bytesOf("caf\xE9 \x80"), 1252), u"café €");
}

TEST(TextCodec, SimpleUpperCaseIsOneToOne) {
  struct Case {
    char16_t in, out;
  };
  const std::vector<Case> cases = {
      {u'a', u'A'}, {u'Z', u'Z'}, {u'é', u'É'},   {u'ß', u'ß'},  // no expansion to "SS"
      {u'ı', u'I'}, {u'ж', u'Ж'}, {u'中', u'中'}, {char16_t(0xD83D), char16_t(0xD83D)},
  };
  for (const Case& c : cases) EXPECT_EQ(upperCaseUnit(c.in), c.out) << int(c.in);
}

// Large files are decoded piece by piece, the undecided end of each piece carried to
// the next: that must give exactly the decoding of all the bytes at once, wherever
// the pieces end (inside a sequence, a pair, a unit, a malformed stretch).
TEST(TextCodec, DecodingInPiecesGivesTheWholeDecoding) {
  struct Form {
    TextEncoding encoding;
    int codePage;
  };
  const Form forms[] = {{TextEncoding::kUtf8, 0},        {TextEncoding::kUtf16Le, 0},
                        {TextEncoding::kUtf16Be, 0},     {TextEncoding::kCodePage, 936},
                        {TextEncoding::kCodePage, 1252}, {TextEncoding::kCodePage, 65001}};
  const std::uint8_t alphabet[] = {0x00, 0x30, 0x40, 0x41, 0x7E, 0x80, 0x81, 0x9F,
                                   0xA0, 0xB8, 0xBF, 0xC0, 0xC2, 0xD0, 0xD6, 0xE0,
                                   0xE4, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFE, 0xFF};
  std::mt19937 rng(2024);
  for (int round = 0; round < 4000; ++round) {
    std::string bytes;
    for (int n = static_cast<int>(rng() % 24); n > 0; --n)
      bytes.push_back(static_cast<char>(alphabet[rng() % sizeof alphabet]));
    for (const Form& f : forms) {
      std::u16string whole, pieces;
      appendDecoded(bytesOf(bytes), f.encoding, f.codePage, true, whole);
      std::string pending;
      std::size_t at = 0;
      while (at < bytes.size()) {
        std::size_t n = std::min<std::size_t>(1 + rng() % 6, bytes.size() - at);
        pending += bytes.substr(at, n);
        at += n;
        bool last = at == bytes.size();
        std::size_t used = appendDecoded(bytesOf(pending), f.encoding, f.codePage, last, pieces);
        ASSERT_LE(pending.size() - used, last ? 0u : 3u);
        pending.erase(0, used);
      }
      ASSERT_EQ(pieces, whole) << "round " << round << ", encoding " << static_cast<int>(f.encoding)
                               << ", code page " << f.codePage;
    }
  }
}

TEST(TextCodec, StrictUtf8Validity) {
  EXPECT_TRUE(isValidUtf8("plain"));
  EXPECT_TRUE(isValidUtf8("\xE4\xB8\xAD\xEF\xBF\xBD"));
  EXPECT_FALSE(isValidUtf8("\xC4\xE3\xBA\xC3"));  // GBK
  EXPECT_FALSE(isValidUtf8("\xC0\x80"));
  EXPECT_FALSE(isValidUtf8("\xE4\xB8"));
}

}  // namespace
}  // namespace lorvane
