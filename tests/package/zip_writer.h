// A tiny ZIP writer for building test packages: stored and deflated members, data
// descriptors, lying size fields, archive comments.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lorvane::test {

// Construction goes through the constructor, so a brace list such as {"liar.xml", data, 0, false,
// 10} sets name, data, method, descriptor and declared size in that order. precompressed is no
// parameter and has to be set on the finished object.
struct ZipMember {
  ZipMember(std::string n, std::string d, std::uint16_t m = 8, bool descriptor = false,
            std::optional<std::uint32_t> size = std::nullopt)
      : name(std::move(n)),
        data(std::move(d)),
        method(m),
        dataDescriptor(descriptor),
        declaredSize(size) {}
  std::string name;
  std::string data;
  std::uint16_t method = 8;     // 0 stored, 8 deflate, anything else written as stored
  bool dataDescriptor = false;  // bit 3: zero sizes locally, real ones after the data
  std::optional<std::uint32_t> declaredSize;  // overrides the uncompressed size fields
  bool precompressed = false;  // data is already the deflated payload (declaredSize gives the size)
};

// Negative window bits (-15) make zlib emit a bare deflate stream without its own header and
// checksum, which is the form a ZIP member holds.
inline std::string rawDeflate(const std::string& data) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // The buffer is sized for the worst case, so one deflate call with Z_FINISH must reach the end
  // of the stream; any other result throws.
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Gathers members in the order added, and build() lays them out as local records, then the
// directory, then the end record. build() changes no state, so one writer can give several
// archives that differ only in their comment. Equal names are kept as separate members.
class ZipWriter {
 public:
  void add(ZipMember m) { members_.push_back(std::move(m)); }
  void add(std::string name, std::string data, std::uint16_t method = 8) {
    members_.emplace_back(std::move(name), std::move(data), method);
  }

  std::string build(const std::string& comment = "") const {
    std::string out, directory;
    for (const ZipMember& m : members_) {
      std::string payload = m.method == 8 && !m.precompressed ? rawDeflate(m.data) : m.data;
      std::uint32_t crc =
          m.precompressed
              ? 0
              : static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(m.data.data()),
                                                 static_cast<uInt>(m.data.size())));
      // Only the uncompressed size field can be made to lie: 1000 stored bytes declared as 10 give
      // size 10 but packed 1000.
      std::uint32_t size = m.declaredSize.value_or(static_cast<std::uint32_t>(m.data.size()));
      std::uint32_t packed = static_cast<std::uint32_t>(payload.size());
      std::uint16_t flags = m.dataDescriptor ? 0x0008 : 0;
      // Taken before the local header is appended, since the directory entry must point at that
      // header. After a stored "first.xml" holding "one", the next offset is 30 + 9 + 3 = 42.
      std::uint32_t offset = static_cast<std::uint32_t>(out.size());

      u32(out, 0x04034B50);
      u16(out, 20);
      u16(out, flags);
      u16(out, m.method);
      u32(out, 0);
      u32(out, m.dataDescriptor ? 0 : crc);
      u32(out, m.dataDescriptor ? 0 : packed);
      u32(out, m.dataDescriptor ? 0 : size);
      u16(out, static_cast<std::uint16_t>(m.name.size()));
      u16(out, 0);
      out += m.name;
      out += payload;
      if (m.dataDescriptor) {
        u32(out, 0x08074B50);
        u32(out, crc);
        u32(out, packed);
        u32(out, size);
      }

      // The directory entry carries the CRC and sizes even when the local header has zeros for
      // them.
      u32(directory, 0x02014B50);
      u16(directory, 20);
      u16(directory, 20);
      u16(directory, flags);
      u16(directory, m.method);
      u32(directory, 0);
      u32(directory, crc);
      u32(directory, packed);
      u32(directory, size);
      u16(directory, static_cast<std::uint16_t>(m.name.size()));
      u16(directory, 0);
      u16(directory, 0);
      u16(directory, 0);
      u16(directory, 0);
      u32(directory, 0);
      u32(directory, offset);
      directory += m.name;
    }
    // Must be read before the directory is appended, as the end record gives the directory's
    // start.
    std::uint32_t directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    u32(out, 0x06054B50);
    u16(out, 0);
    u16(out, 0);
    u16(out, static_cast<std::uint16_t>(members_.size()));
    u16(out, static_cast<std::uint16_t>(members_.size()));
    u32(out, static_cast<std::uint32_t>(directory.size()));
    u32(out, directoryOffset);
    u16(out, static_cast<std::uint16_t>(comment.size()));
    out += comment;
    return out;
  }

 private:
  // Low byte first, as ZIP requires: 0x04034B50 comes out through u32 as 50 4B 03 04,
  // "PK\x03\x04".
  static void u16(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
  }
  static void u32(std::string& s, std::uint32_t v) {
    u16(s, static_cast<std::uint16_t>(v & 0xFFFF));
    u16(s, static_cast<std::uint16_t>(v >> 16));
  }

  std::vector<ZipMember> members_;
};

}  // namespace lorvane::test
