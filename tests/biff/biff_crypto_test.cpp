// Encrypted workbooks: RC4 with the default password opens, every other kind of
// encryption fails with its number and text.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/md5.h"
#include "platform/rc4.h"
#include "tests/biff/biff_test_support.h"

namespace lorvane {
namespace {

using testing::BiffStream;
using testing::Bytes;
using testing::finds;
using testing::loadStream;

// Encrypts a plain record stream the way Excel does: every record body after FILEPASS,
// except BOF bodies, with the key stream of its absolute offset (key of block n =
// MD5 of the salted password hash's first 5 bytes and n).
class Encryptor {
 public:
  Encryptor(const std::u16string& password, const std::array<std::uint8_t, 16>& salt)
      : salt_(salt) {
    Bytes pw;
    pw.utf16(password);
    Md5::Digest h0 = Md5::of(pw.data);
    Md5 md5;
    for (int i = 0; i < 16; ++i) {
      md5.update(h0.data(), 5);
      md5.update(salt.data(), 16);
    }
    Md5::Digest h1 = md5.finish();
    std::copy(h1.begin(), h1.begin() + 5, base_.begin());
  }

  Rc4 blockCipher(std::uint32_t block) const {
    Bytes in;
    in.raw({base_.begin(), base_.end()}).u32(block);
    return Rc4(Md5::of(in.data));
  }

  // FILEPASS body: RC4, version 1.1, salt, encrypted verifier and its MD5.
  Bytes filePass() const {
    std::uint8_t check[32];
    for (int i = 0; i < 16; ++i) check[i] = static_cast<std::uint8_t>(i * 13 + 5);
    Md5::Digest hash = Md5::of(std::span<const std::uint8_t>(check, 16));
    std::copy(hash.begin(), hash.end(), check + 16);
    blockCipher(0).apply(check, 32);
    Bytes b;
    b.u16(1).u16(1).u16(1).raw({salt_.begin(), salt_.end()}).raw({check, check + 32});
    return b;
  }

  // Encrypts the bodies of the records that follow the FILEPASS record.
  void encrypt(std::vector<std::uint8_t>& stream) const {
    std::size_t pos = 0;
    bool on = false;
    while (pos + 4 <= stream.size()) {
      std::uint16_t id = stream[pos] | (stream[pos + 1] << 8);
      std::size_t len = stream[pos + 2] | (stream[pos + 3] << 8);
      std::size_t body = pos + 4;
      if (on && (id & 0xFF) != 0x09) {
        for (std::size_t at = body; at < body + len;) {
          std::uint32_t block = static_cast<std::uint32_t>(at / 1024);
          std::size_t end = std::min(body + len, (block + 1) * std::size_t{1024});
          Rc4 rc4 = blockCipher(block);
          rc4.skip(at % 1024);
          rc4.apply(stream.data() + at, end - at);
          at = end;
        }
      }
      if (id == 0x002F) on = true;
      pos = body + len;
    }
  }

 private:
  std::array<std::uint8_t, 16> salt_;
  std::array<std::uint8_t, 5> base_{};
};

const std::array<std::uint8_t, 16> kSalt = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

std::string longText(char first, std::size_t n) {
  std::string s(n, 'x');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + i % 23);
  return s;
}

// A workbook whose SST string and a label each straddle 1024-byte block boundaries.
std::vector<std::uint8_t> workbook(const Bytes& filePass) {
  BiffStream s;
  s.bof(0x0005).record(0x002F, filePass).boundSheet("Sheet1");
  s.sst({"secret text", longText('a', 1500)}).eof();
  s.bof(0x0010).labelSst(0, 0, 0).labelSst(1, 0, 1);
  s.label(2, 0, utf8ToUtf16(longText('A', 1200)), false);
  s.label(3, 0, u"last cell", false).eof();
  return s.bytes();
}

TEST(BiffEncryption, DefaultPasswordOpensAndDecryptsAcrossBlockBoundaries) {
  Encryptor enc(u"VelvetSweatshop", kSalt);
  std::vector<std::uint8_t> stream = workbook(enc.filePass());
  std::vector<std::uint8_t> plain = stream;
  enc.encrypt(stream);
  ASSERT_NE(stream, plain);
  // The SST body runs from offset 100 to 1625 and the long label's from 1681 to 2890.
  ASSERT_EQ(stream.size(), 2916u);
  TXLSWorkbook wb;
  loadStream(wb, stream);
  TXLSWorksheet& ws = wb.GetItems(0);
  EXPECT_EQ(ws.GetAsString(0, 0), u"secret text");
  EXPECT_EQ(ws.GetAsString(0, 1), utf8ToUtf16(longText('a', 1500)));
  EXPECT_EQ(ws.GetAsString(0, 2), utf8ToUtf16(longText('A', 1200)));
  EXPECT_TRUE(finds(wb, "last cell"));
}

TEST(BiffEncryption, TheDefaultPasswordIsASetting) {
  Encryptor enc(u"house default", kSalt);
  std::vector<std::uint8_t> stream = workbook(enc.filePass());
  enc.encrypt(stream);
  TXLSWorkbook wb;
  BiffReadOptions options;
  options.defaultPassword = u"house default";
  testing::loadInto(wb, [&] { loadBiffStream(stream, xvExcel97, wb, options); });
  EXPECT_TRUE(finds(wb, "secret text"));
}

TEST(BiffEncryption, OtherEncryptionFailsWithItsNumber) {
  const std::string kMissing =
      "E1003: File is encrypted, password missing. If you think the file is unencrypted, try "
      "\"VelvetSweatshop\"";
  Encryptor user(u"secret", kSalt);
  std::vector<std::uint8_t> userPassword = workbook(user.filePass());
  user.encrypt(userPassword);
  // CryptoAPI RC4 (version 2.2 or later) puts a header where the salt would be.
  Bytes cryptoApi;
  cryptoApi.u16(1).u16(4).u16(2).u32(0x0C).u32(0x2C).zeros(80);
  // XOR obfuscation: key and verifier.
  Bytes xorPass;
  xorPass.u16(0).u16(0x1234).u16(0x5678);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> stream;
    std::string expected;
  };
  const Case cases[] = {
      {"user password", userPassword, kMissing},
      {"CryptoAPI RC4", workbook(cryptoApi), kMissing},
      {"XOR obfuscation", workbook(xorPass), "E1002: Unknown type of encryption"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TXLSWorkbook wb;
    try {
      loadStream(wb, c.stream);
      ADD_FAILURE() << "loaded";
    } catch (const EXLSReadError& e) {
      std::string error = e.what();
      EXPECT_EQ(error.rfind("Error on reading record # 1, 002F Offs: ", 0), 0u) << error;
      EXPECT_EQ(error.substr(error.find('\r') + 1), c.expected);
      EXPECT_FALSE(finds(wb, "secret text"));
    }
  }
}

}  // namespace
}  // namespace lorvane
