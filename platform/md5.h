// MD5 message digest (RFC 1321). Used to derive the keys of encrypted Office
// binary files, not for anything that needs a strong hash.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace lorvane {

class Md5 {
 public:
  using Digest = std::array<std::uint8_t, 16>;

  Md5() { reset(); }
  void reset();
  void update(std::span<const std::uint8_t> data);
  void update(const void* data, std::size_t size) {
    update(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), size));
  }
  // The digest of everything given since the last reset; resets afterwards.
  Digest finish();

  static Digest of(std::span<const std::uint8_t> data) {
    Md5 m;
    m.update(data);
    return m.finish();
  }

 private:
  void block(const std::uint8_t* p);

  std::uint32_t state_[4];
  std::uint64_t length_ = 0;  // bytes hashed so far
  std::uint8_t buffer_[64];
  std::size_t buffered_ = 0;
};

}  // namespace lorvane
