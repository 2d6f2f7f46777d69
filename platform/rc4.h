// The RC4 stream cipher, as used by the binary encryption of Office 97-2003 files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace lorvane {

class Rc4 {
 public:
  Rc4() = default;
  explicit Rc4(std::span<const std::uint8_t> key) { setKey(key); }

  // Restarts the key stream with a new key (1 to 256 bytes).
  void setKey(std::span<const std::uint8_t> key);
  // XORs n bytes with the key stream, in place.
  void apply(std::uint8_t* data, std::size_t n);
  // Advances the key stream by n bytes.
  void skip(std::size_t n);

 private:
  std::uint8_t s_[256] = {};
  std::uint8_t i_ = 0;
  std::uint8_t j_ = 0;
};

}  // namespace lorvane
