/*
 * Checks MD5 and RC4 against fixed expected outputs written as lowercase hex. Inputs go in as byte
 * spans made by bytesOf, and results come back through hex so that a mismatch prints as readable
 * text. A new Md5 or Rc4 object is made for each run, because both carry state from one call to
 * the next.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/md5.h"
#include "platform/rc4.h"

namespace lorvane {
namespace {

std::string hex(const std::uint8_t* p, std::size_t n) {
  static const char* kDigits = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

// The span points into the string and owns nothing, so the string must outlive it. A temporary
// argument lasts to the end of the full expression, long enough for the update call below.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The test suite of RFC 1321, appendix A.5.
TEST(Md5, Rfc1321TestSuite) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    Md5::Digest d = Md5::of(bytesOf(c.input));
    EXPECT_EQ(hex(d.data(), d.size()), c.digest) << '"' << c.input << '"';
  }
}

// Feeding in pieces that straddle the 64-byte block gives the one-shot digest.
TEST(Md5, PiecewiseUpdatesMatchOneShot) {
  std::string text(300, '\0');
  // The pattern repeats only after 256 bytes, so swapped or misplaced 64-byte blocks would change
  // the digest.
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7 + 3);
  Md5::Digest whole = Md5::of(bytesOf(text));
  // 55 is the longest tail whose padding and 8-byte length still fit one 64-byte block; 63 to 65
  // surround the block size, and 200 covers several blocks in one update.
  for (std::size_t piece : {1u, 3u, 55u, 63u, 64u, 65u, 200u}) {
    Md5 m;
    for (std::size_t at = 0; at < text.size(); at += piece) {
      m.update(bytesOf(text.substr(at, piece)));
    }
    EXPECT_EQ(m.finish(), whole) << "piece " << piece;
  }
}

TEST(Rc4, PublishedVectors) {
  struct Case {
    std::string key, plain;
    const char* cipher;
  };
  const Case cases[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
  };
  for (const Case& c : cases) {
    Rc4 rc4(bytesOf(c.key));
    std::vector<std::uint8_t> data(c.plain.begin(), c.plain.end());
    rc4.apply(data.data(), data.size());
    EXPECT_EQ(hex(data.data(), data.size()), c.cipher) << c.key;
  }
}

// RFC 6229, 40-bit key 0x0102030405: key stream at offsets 0, 16, 240 and 256;
// the later offsets are reached with skip(), as the decryption of a stream does.
TEST(Rc4, Rfc6229KeyStreamWithSkip) {
  const std::uint8_t key[] = {1, 2, 3, 4, 5};
  struct Case {
    std::size_t offset;
    const char* stream;
  };
  const Case cases[] = {
      {0, "b2396305f03dc027ccc3524a0a1118a8"},
      {16, "6982944f18fc82d589c403a47a0d0919"},
      {240, "28cb1132c96ce286421dcaadb8b69eae"},
      {256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
  };
  for (const Case& c : cases) {
    Rc4 rc4(key);
    rc4.skip(c.offset);
    // RC4 XORs its key stream into the data in place, so zeros come out as the key stream itself.
    std::uint8_t zeros[16] = {};
    rc4.apply(zeros, sizeof zeros);
    EXPECT_EQ(hex(zeros, sizeof zeros), c.stream) << "offset " << c.offset;
  }
}

}  // namespace
}  // namespace lorvane
