// Memory a hostile Word binary document can make the reader take. The global
// operator new is replaced here (hence an executable of its own) to record the largest
// single allocation while the reader runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "office/main_text.h"
#include "office/word_binary.h"

namespace {
std::atomic<bool> watching{false};
std::atomic<std::size_t> largest{0};
}  // namespace

void* operator new(std::size_t n) {
  if (watching.load(std::memory_order_relaxed)) {
    std::size_t seen = largest.load(std::memory_order_relaxed);
    while (n > seen && !largest.compare_exchange_weak(seen, n)) {
    }
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace lorvane::office {
namespace {

void putU16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void putU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  putU16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
  putU16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// A 1 KB Word 6 document stream whose text length field claims 200 million
// characters: the claim must be checked against the stream before memory is taken
// for it.
TEST(WordBinaryLimits, TextLengthFieldBeyondTheStreamTakesNoMemoryForIt) {
  std::vector<std::uint8_t> stream(1024, 0);
  putU16(stream, 0, 0xA5DC);         // wIdent: Word 6
  putU16(stream, 2, 0x0065);         // nFib
  putU32(stream, 0x18, 0x200);       // fcMin
  putU32(stream, 0x34, 200000000u);  // ccpText
  StreamSource noStreams = [](std::string_view) -> std::optional<std::string> { return {}; };

  largest = 0;
  watching = true;
  std::string error;
  try {
    wordBinaryMainText(stream, noStreams);
  } catch (const DocumentError& e) {
    error = e.what();
  }
  watching = false;
  EXPECT_NE(error.find("a text piece lies outside the document stream"), std::string::npos)
      << error;
  EXPECT_LT(largest.load(), std::size_t{1} << 20);
}

}  // namespace
}  // namespace lorvane::office
