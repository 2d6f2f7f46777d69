// Pictures written byte by byte for the recognizer's and the command line's tests of bad
// input: a PNG whose header names any size (its picture data missing) and a TIFF of any
// number of one-pixel pages.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace lorvane::testing {

inline void putU32Be(std::string& s, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A PNG whose header names width x height pixels (and whose picture data is missing).
inline std::string pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr = "IHDR";
  putU32Be(ihdr, width);
  putU32Be(ihdr, height);
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit gray, no interlace
  putU32Be(png, 13);
  png += ihdr;
  putU32Be(png, static_cast<std::uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), ihdr.size())));
  putU32Be(png, 0);
  png += "IEND";
  putU32Be(png, 0xAE426082);
  return png;
}

inline void putU16(std::string& s, std::uint16_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>(v >> 8));
}
inline void putU32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A little-endian TIFF of pages one-pixel pages, each page a directory of its own.
inline std::string tiffOfPages(int pages) {
  std::string t = "II*";
  t.push_back('\0');
  putU32(t, 8);
  const std::uint16_t tags[][3] = {
      {256, 3, 1}, {257, 3, 1}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
      {273, 4, 0}, {277, 3, 1}, {278, 3, 1}, {279, 4, 1},
  };
  constexpr int kEntries = sizeof tags / sizeof tags[0];
  constexpr std::uint32_t kDirectoryBytes = 2 + kEntries * 12 + 4;
  for (int p = 0; p < pages; ++p) {
    const std::uint32_t at = static_cast<std::uint32_t>(t.size());
    const std::uint32_t pixel = at + kDirectoryBytes;  // the page's one byte follows it
    putU16(t, kEntries);
    for (const auto& tag : tags) {
      putU16(t, tag[0]);
      putU16(t, tag[1]);
      putU32(t, 1);
      putU32(t, tag[0] == 273 ? pixel : tag[2]);
    }
    putU32(t, p + 1 < pages ? pixel + 2 : 0);  // the next directory, after the pixel
    t.push_back('\x80');
    t.push_back('\0');
  }
  return t;
}

}  // namespace lorvane::testing
