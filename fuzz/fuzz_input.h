// Helpers shared by the targets: cutting one input into parts, packing parts into a
// stored ZIP archive (so the package readers' XML parsers see mutated XML rather than
// mutated deflate streams), and the workbook scan every spreadsheet target ends with.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lorvane::fuzzing {

// The separator between parts of a structured input (also in the dictionaries).
inline constexpr std::string_view kPartSeparator = "\n=#=\n";

inline std::vector<std::string_view> splitParts(std::string_view input, std::size_t maxParts) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < maxParts) {
    std::size_t at = input.find(kPartSeparator);
    if (at == std::string_view::npos) break;
    parts.push_back(input.substr(0, at));
    input.remove_prefix(at + kPartSeparator.size());
  }
  parts.push_back(input);
  return parts;
}

// A ZIP archive with every member stored (method 0), CRCs filled in.
class StoredZip {
 public:
  void add(std::string_view name, std::string_view data) {
    std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    std::uint32_t offset = static_cast<std::uint32_t>(out_.size());
    u32(out_, 0x04034b50);
    u16(out_, 20), u16(out_, 0), u16(out_, 0), u16(out_, 0), u16(out_, 0x21);
    u32(out_, crc), u32(out_, static_cast<std::uint32_t>(data.size()));
    u32(out_, static_cast<std::uint32_t>(data.size()));
    u16(out_, static_cast<std::uint16_t>(name.size())), u16(out_, 0);
    out_.append(name).append(data);
    u32(dir_, 0x02014b50);
    u16(dir_, 20), u16(dir_, 20), u16(dir_, 0), u16(dir_, 0), u16(dir_, 0), u16(dir_, 0x21);
    u32(dir_, crc), u32(dir_, static_cast<std::uint32_t>(data.size()));
    u32(dir_, static_cast<std::uint32_t>(data.size()));
    u16(dir_, static_cast<std::uint16_t>(name.size())), u16(dir_, 0), u16(dir_, 0);
    u16(dir_, 0), u16(dir_, 0), u32(dir_, 0), u32(dir_, offset);
    dir_.append(name);
    ++count_;
  }
  std::string finish() const {
    std::string all = out_ + dir_;
    u32(all, 0x06054b50);
    u16(all, 0), u16(all, 0), u16(all, count_), u16(all, count_);
    u32(all, static_cast<std::uint32_t>(dir_.size()));
    u32(all, static_cast<std::uint32_t>(out_.size()));
    u16(all, 0);
    return all;
  }

 private:
  static void u16(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
  }
  static void u32(std::string& s, std::uint32_t v) {
    u16(s, static_cast<std::uint16_t>(v & 0xFFFF));
    u16(s, static_cast<std::uint16_t>(v >> 16));
  }
  std::string out_, dir_;
  std::uint16_t count_ = 0;
};

// Packs the parts of an input under the given member names (missing parts are left
// out, so the reader's handling of absent parts is reached too).
inline std::string packParts(std::string_view input,
                             const std::vector<std::string_view>& memberNames) {
  auto parts = splitParts(input, memberNames.size());
  StoredZip zip;
  for (std::size_t k = 0; k < parts.size(); ++k) zip.add(memberNames[k], parts[k]);
  return zip.finish();
}

inline bool startsWith(const std::uint8_t* data, std::size_t size, std::string_view magic) {
  return size >= magic.size() &&
         std::string_view(reinterpret_cast<const char*>(data), magic.size()) == magic;
}

}  // namespace lorvane::fuzzing
