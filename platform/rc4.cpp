/*
 * Generates the RC4 keystream from a permutation and two indices that persist between calls;
 * setKey starts the stream, apply XORs it into data in place, and skip advances it without output.
 */
#include "platform/rc4.h"

#include <utility>

namespace lorvane {

void Rc4::setKey(std::span<const std::uint8_t> key) {
  for (int k = 0; k < 256; ++k) s_[k] = static_cast<std::uint8_t>(k);
  i_ = j_ = 0;
  // Keeps key.size() from being a zero divisor below.
  if (key.empty()) return;
  std::uint8_t j = 0;
  for (std::size_t k = 0; k < 256; ++k) {
    j = static_cast<std::uint8_t>(j + s_[k] + key[k % key.size()]);
    std::swap(s_[k], s_[j]);
  }
}

void Rc4::apply(std::uint8_t* data, std::size_t n) {
  std::uint8_t i = i_, j = j_;
  for (std::size_t k = 0; k < n; ++k) {
    i = static_cast<std::uint8_t>(i + 1);
    j = static_cast<std::uint8_t>(j + s_[i]);
    std::swap(s_[i], s_[j]);
    data[k] ^= s_[static_cast<std::uint8_t>(s_[i] + s_[j])];
  }
  // Saved so that two calls of 10 bytes equal one of 20.
  i_ = i;
  j_ = j;
}

void Rc4::skip(std::size_t n) {
  std::uint8_t i = i_, j = j_;
  for (std::size_t k = 0; k < n; ++k) {
    i = static_cast<std::uint8_t>(i + 1);
    j = static_cast<std::uint8_t>(j + s_[i]);
    std::swap(s_[i], s_[j]);
  }
  i_ = i;
  j_ = j;
}

}  // namespace lorvane
