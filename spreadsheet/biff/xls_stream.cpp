/*
 * Serves a workbook stream from memory as spans, decrypting RC4 bodies in place. ReadHeader, Read,
 * ReadUnencryptedSync and skip all advance through take, which clamps the count, decrypts if
 * asked, and moves both the position and the mark below which bytes are final. decrypt splits a
 * range at block borders and rekeys through keyBlock. Decryption starts only once SetReadDecrypt
 * has accepted a password, from the position reached by then.
 */
#include "spreadsheet/biff/xls_stream.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/md5.h"

namespace lorvane {
namespace {

constexpr std::size_t kBlockSize = 1024;
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

}  // namespace

StreamBuffer::StreamBuffer(std::size_t size) : size_(size) {
  if (size >= 2 * kHugePage) {
    // aligned_alloc wants a multiple of the alignment: 5 MiB becomes 6 MiB, while size_ keeps the
    // requested 5.
    std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    FData = static_cast<std::uint8_t*>(std::aligned_alloc(kHugePage, rounded));
    if (FData) madvise(FData, rounded, MADV_HUGEPAGE);  // advice only; failure is harmless
  } else {
    // malloc(0) may return null, which the check below would take for exhausted memory.
    FData = static_cast<std::uint8_t*>(std::malloc(size ? size : 1));
  }
  if (!FData) throw std::bad_alloc();
}

StreamBuffer::~StreamBuffer() {
  std::free(FData);
}

bool TXLSStream::ReadHeader(TBIFFHeader& header) {
  if (remaining() < 4) {
    take(remaining(), false);
    return false;
  }
  const std::uint8_t* p = buffer_.data() + pos_;
  header.RecID = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
  header.Length = static_cast<std::uint16_t>(p[2] | (p[3] << 8));
  take(4, false);
  return true;
}

std::uint16_t TXLSStream::PeekHeader() const {
  if (remaining() < 4) return 0;
  return static_cast<std::uint16_t>(buffer_.data()[pos_] | (buffer_.data()[pos_ + 1] << 8));
}

std::span<const std::uint8_t> TXLSStream::Read(std::size_t count) {
  return take(count, true);
}

std::span<const std::uint8_t> TXLSStream::ReadUnencryptedSync(std::size_t count) {
  return take(count, false);
}

void TXLSStream::skip(std::size_t count) {
  take(count, false);
}

std::span<const std::uint8_t> TXLSStream::take(std::size_t count, bool decrypting) {
  count = std::min(count, remaining());
  std::size_t from = pos_, to = pos_ + count;
  if (FIsEncrypted && decrypting && to > decryptedUpTo_) {
    // After a Seek back, the part below decryptedUpTo_ is already plain; a second RC4 pass would
    // scramble it again.
    decrypt(std::max(from, decryptedUpTo_), to);
  }
  // Moves for undecrypted reads too, so a header stays as stored even if a later Read covers it.
  decryptedUpTo_ = std::max(decryptedUpTo_, to);
  pos_ = to;
  return {buffer_.data() + from, count};
}

void TXLSStream::keyBlock(std::uint32_t block) {
  std::uint8_t input[9];
  std::memcpy(input, keyBase_.data(), 5);
  for (int i = 0; i < 4; ++i) input[5 + i] = static_cast<std::uint8_t>(block >> (8 * i));
  Md5::Digest key = Md5::of(input);
  FRC4Key.setKey(key);
  keyBlock_ = block;
  cipherPos_ = static_cast<std::size_t>(block) * kBlockSize;
}

void TXLSStream::decrypt(std::size_t from, std::size_t to) {
  while (from < to) {
    std::uint32_t block = static_cast<std::uint32_t>(from / kBlockSize);
    // RC4 only runs forward, so a position behind the cipher means restarting the block's key
    // stream.
    if (block != keyBlock_ || cipherPos_ > from) keyBlock(block);
    // Discards key stream for bytes passed over: from 1030 in a freshly keyed block 1, that is 6
    // bytes.
    FRC4Key.skip(from - cipherPos_);
    std::size_t end = std::min(to, (static_cast<std::size_t>(block) + 1) * kBlockSize);
    FRC4Key.apply(buffer_.data() + from, end - from);
    cipherPos_ = end;
    from = end;
  }
}

bool TXLSStream::SetReadDecrypt(std::span<const std::uint8_t> filePass,
                                std::u16string_view password) {
  // wEncryptionType, vMajor, vMinor, Salt, EncryptedVerifier, EncryptedVerifierHash.
  if (filePass.size() < 54) return false;
  const std::uint8_t* salt = filePass.data() + 6;
  password = password.substr(0, std::min<std::size_t>(password.size(), 31));
  std::vector<std::uint8_t> utf16;
  for (char16_t c : password) {
    utf16.push_back(static_cast<std::uint8_t>(c));
    utf16.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  Md5::Digest h0 = Md5::of(utf16);
  Md5 md5;
  // Hashes 16 repeats of 5 hash bytes plus 16 salt bytes, 336 in all.
  for (int i = 0; i < 16; ++i) {
    md5.update(h0.data(), 5);
    md5.update(salt, 16);
  }
  Md5::Digest h1 = md5.finish();
  std::array<std::uint8_t, 5> keyBase;
  std::memcpy(keyBase.data(), h1.data(), 5);

  // Decrypt verifier and hash with one running key stream of block 0.
  std::uint8_t check[32];
  std::memcpy(check, filePass.data() + 22, 32);
  std::uint8_t input[9] = {};
  std::memcpy(input, keyBase.data(), 5);
  Md5::Digest key0 = Md5::of(input);
  Rc4 rc4(key0);
  rc4.apply(check, sizeof check);
  Md5::Digest verifierHash = Md5::of(std::span<const std::uint8_t>(check, 16));
  // Members are still untouched here, so another password can be tried after a mismatch.
  if (std::memcmp(verifierHash.data(), check + 16, 16) != 0) return false;

  keyBase_ = keyBase;
  FIsEncrypted = true;
  // keyBlock_ starts at 0, so without this a body in block 0 would be decrypted with an unkeyed
  // cipher.
  keyBlock(static_cast<std::uint32_t>(pos_ / kBlockSize));
  decryptedUpTo_ = pos_;
  return true;
}

}  // namespace lorvane
