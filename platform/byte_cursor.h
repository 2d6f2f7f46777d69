// A bounds-checked, little-endian reader over a span of bytes. Every binary reader
// goes through it: a length taken from a file can never move a read past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/reader_error.h"

namespace lorvane {

// Thrown when a read runs past the end of the data. Readers catch it (or let it
// reach their own error handling) and turn it into their error with context.
class TruncatedDataError : public ReaderError {
 public:
  explicit TruncatedDataError(const std::string& message)
      : ReaderError(message, FailureKind::kDamaged) {}
};

class ByteCursor {
 public:
  ByteCursor() = default;
  explicit ByteCursor(std::span<const std::uint8_t> data) : data_(data) {}
  ByteCursor(const void* data, std::size_t size)
      : data_(static_cast<const std::uint8_t*>(data), size) {}

  std::size_t size() const { return data_.size(); }
  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return data_.size() - pos_; }
  bool atEnd() const { return pos_ >= data_.size(); }
  std::span<const std::uint8_t> data() const { return data_; }

  void seek(std::size_t pos) {
    if (pos > data_.size()) fail(pos - pos_);
    pos_ = pos;
  }
  void skip(std::size_t n) {
    need(n);
    pos_ += n;
  }

  std::uint8_t u8() {
    need(1);
    return data_[pos_++];
  }
  std::uint16_t u16() {
    need(2);
    std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  std::uint32_t u32() {
    need(4);
    std::uint32_t v = static_cast<std::uint32_t>(data_[pos_]) |
                      (static_cast<std::uint32_t>(data_[pos_ + 1]) << 8) |
                      (static_cast<std::uint32_t>(data_[pos_ + 2]) << 16) |
                      (static_cast<std::uint32_t>(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
  }
  std::uint64_t u64() {
    std::uint64_t lo = u32();
    std::uint64_t hi = u32();
    return lo | (hi << 32);
  }
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  double f64() {
    std::uint64_t bits = u64();
    double v;
    static_assert(sizeof v == sizeof bits);
    __builtin_memcpy(&v, &bits, sizeof v);
    return v;
  }

  // The next n bytes, consumed.
  std::span<const std::uint8_t> bytes(std::size_t n) {
    need(n);
    auto s = data_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  // A cursor over the next n bytes, consumed from this one.
  ByteCursor sub(std::size_t n) { return ByteCursor(bytes(n)); }

  // Peeking reads at an absolute offset, without moving.
  std::uint8_t u8At(std::size_t off) const {
    needAt(off, 1);
    return data_[off];
  }
  std::uint16_t u16At(std::size_t off) const {
    needAt(off, 2);
    return static_cast<std::uint16_t>(data_[off] | (data_[off + 1] << 8));
  }
  std::uint32_t u32At(std::size_t off) const {
    needAt(off, 4);
    return static_cast<std::uint32_t>(data_[off]) |
           (static_cast<std::uint32_t>(data_[off + 1]) << 8) |
           (static_cast<std::uint32_t>(data_[off + 2]) << 16) |
           (static_cast<std::uint32_t>(data_[off + 3]) << 24);
  }

 private:
  void need(std::size_t n) const {
    if (n > data_.size() - pos_) fail(n);
  }
  void needAt(std::size_t off, std::size_t n) const {
    if (off > data_.size() || n > data_.size() - off) failAt(off, n);
  }
  // Kept out of line so that the checks above inline into every read.
  [[noreturn, gnu::cold, gnu::noinline]] void failAt(std::size_t off, std::size_t n) const {
    throw TruncatedDataError("read of " + std::to_string(n) + " bytes at offset " +
                             std::to_string(off) + " runs past the end of " +
                             std::to_string(data_.size()) + " bytes");
  }
  [[noreturn, gnu::cold, gnu::noinline]] void fail(std::size_t n) const {
    throw TruncatedDataError("read of " + std::to_string(n) + " bytes at offset " +
                             std::to_string(pos_) + " runs past the end of " +
                             std::to_string(data_.size()) + " bytes");
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

}  // namespace lorvane
