// The byte source of the BIFF walk: a workbook stream held in memory, read strictly
// forward, with the RC4 decryption of encrypted workbooks switched on by FILEPASS.
//
// Decryption follows the absolute stream offset: block n (bytes 1024n to 1024n+1023)
// uses the key of block n from the block's first byte on, so record headers and
// bodies read without decryption still keep the cipher in step. Bodies are
// decrypted in place as they are read; nothing is decrypted twice.
//
// Threading: one stream per load; nothing here is locked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rc4.h"

namespace lorvane {

// Memory for a whole workbook stream, left uninitialised. Large buffers are aligned
// and offered to the kernel for huge pages: filling tens of megabytes of fresh
// memory otherwise costs more in page faults than the whole record walk.
class StreamBuffer {
 public:
  StreamBuffer() = default;
  explicit StreamBuffer(std::size_t size);
  StreamBuffer(StreamBuffer&& other) noexcept { swap(other); }
  StreamBuffer& operator=(StreamBuffer&& other) noexcept {
    swap(other);
    return *this;
  }
  ~StreamBuffer();

  std::uint8_t* data() const { return FData; }
  std::size_t size() const { return size_; }

 private:
  void swap(StreamBuffer& other) noexcept {
    std::swap(FData, other.FData);
    std::swap(size_, other.size_);
  }
  std::uint8_t* FData = nullptr;
  std::size_t size_ = 0;
};

// The 4-byte record header.
struct TBIFFHeader {
  std::uint16_t RecID = 0;
  std::uint16_t Length = 0;
};

class TXLSStream {
 public:
  explicit TXLSStream(StreamBuffer data) : buffer_(std::move(data)) {}

  std::size_t Pos() const { return pos_; }
  std::size_t size() const { return buffer_.size(); }
  std::size_t remaining() const { return buffer_.size() - pos_; }
  // Only for the rewind after the first header and for tests; the walk reads forward.
  void Seek(std::size_t pos) { pos_ = pos < buffer_.size() ? pos : buffer_.size(); }

  // Reads the next header (never decrypted). False when fewer than 4 bytes remain;
  // those bytes are consumed.
  bool ReadHeader(TBIFFHeader& header);
  // The id of the next record, or 0 when fewer than 4 bytes remain; does not move.
  std::uint16_t PeekHeader() const;
  // The next count body bytes (fewer at the end of the stream), decrypted when
  // decryption is on. The view stays valid as long as the stream.
  std::span<const std::uint8_t> Read(std::size_t count);
  // The next count bytes as stored, keeping the cipher in step.
  std::span<const std::uint8_t> ReadUnencryptedSync(std::size_t count);
  // Passes over count bytes without reading them.
  void skip(std::size_t count);

  // Checks password against the FILEPASS body (binary RC4: salt, verifier and its
  // hash) and on success decrypts every body read from here on. The FILEPASS body
  // must hold at least 54 bytes; shorter bodies never match.
  bool SetReadDecrypt(std::span<const std::uint8_t> filePass, std::u16string_view password);
  bool isEncrypted() const { return FIsEncrypted; }

 private:
  void decrypt(std::size_t from, std::size_t to);
  void keyBlock(std::uint32_t block);
  std::span<const std::uint8_t> take(std::size_t count, bool decrypting);

  StreamBuffer buffer_;
  std::size_t pos_ = 0;

  bool FIsEncrypted = false;
  std::array<std::uint8_t, 5> keyBase_{};  // first 5 bytes of the salted password hash
  Rc4 FRC4Key;
  std::uint32_t keyBlock_ = 0;     // the block FRC4Key was keyed for
  std::size_t cipherPos_ = 0;      // stream offset the key stream stands at
  std::size_t decryptedUpTo_ = 0;  // bytes before this offset are final
};

}  // namespace lorvane
