// Writes small, valid compound files for tests: streams of the root storage (and of
// one level of storages), small ones in the mini stream, a balanced sibling tree,
// DIFAT sectors when the FAT needs more than the header holds.
// Layout: FAT sectors first (sector 0 on), then DIFAT, directory, mini FAT, mini
// stream, then each large stream in order of addition. Tests poke at that layout to
// damage files on purpose.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lorvane::testing {

// Collects named nodes in the order they are added and has build() turn them into the bytes of a
// compound file, together with maps of where things landed. A node's index in nodes_ is at once
// the handle addStorage returns, the value its children keep as parent, and its directory id.
// build() first packs the small streams and sizes the regions, then assigns sectors, and only then
// writes header, tables, directory and data, because those writes need the final sector numbers.
// The returned Built is independent of the builder: a test can overwrite its fields through the
// offset helpers, and another build() gives an undamaged file.
class CompoundFileBuilder {
 public:
  struct Built {
    std::vector<std::uint8_t> bytes;
    std::size_t sectorSize = 0;
    // Keyed by bare name, so of two streams with the same name in different storages the one added
    // later wins. An empty stream is listed with the end marker 0xFFFFFFFE.
    std::map<std::u16string, std::uint32_t> firstSector;  // regular or mini sector by name
    std::map<std::u16string, std::uint32_t> dirId;
    std::uint32_t fatSectors = 0;
    std::uint32_t difatSectors = 0;
    std::uint32_t firstDirSector = 0;
    std::uint32_t firstMiniFatSector = 0;

    // The header takes up one sector-sized block ahead of sector 0, hence the + 1: with 512-byte
    // sectors, sector 3 begins at byte 2048.
    std::size_t sectorOffset(std::uint32_t s) const { return (std::size_t{s} + 1) * sectorSize; }
    // FAT entries live in sectors 0.. in this layout.
    void setFat(std::uint32_t index, std::uint32_t value) {
      // With 512-byte sectors 128 entries fit a sector, so entry 130 lies in sector 1, 8 bytes in.
      put32(sectorOffset(index / (sectorSize / 4)) + (index % (sectorSize / 4)) * 4, value);
    }
    std::uint32_t fat(std::uint32_t index) const {
      return get32(sectorOffset(index / (sectorSize / 4)) + (index % (sectorSize / 4)) * 4);
    }
    void setMiniFat(std::uint32_t index, std::uint32_t value) {
      std::size_t per = sectorSize / 4;
      // The mini FAT chain of this layout is contiguous.
      put32(sectorOffset(firstMiniFatSector + index / per) + (index % per) * 4, value);
    }
    std::size_t dirEntryOffset(std::uint32_t id) const {
      // A 512-byte sector holds four 128-byte entries, so id 5 is the second entry of the second
      // directory sector. This relies on the directory sectors being consecutive.
      std::size_t per = sectorSize / 128;
      return sectorOffset(firstDirSector + id / per) + (id % per) * 128;
    }
    // Overwrites four bytes in little-endian order and never grows the file, so off + 3 must still
    // lie inside bytes.
    void put32(std::size_t off, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) bytes[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    std::uint32_t get32(std::size_t off) const {
      // The top byte is widened to unsigned before its shift, because as a promoted int a value of
      // 0x80 or more would reach the sign bit.
      return bytes[off] | (bytes[off + 1] << 8) | (bytes[off + 2] << 16) |
             (static_cast<std::uint32_t>(bytes[off + 3]) << 24);
    }
  };

  explicit CompoundFileBuilder(int version = 3) : version_(version) {
    // The root has to be node 0: it becomes the first directory entry, and nodes added without a
    // parent attach to index 0.
    nodes_.push_back({u"Root Entry", 5, 0, {}});
  }

  // Adds a storage; returns its handle for addStream.
  int addStorage(const std::u16string& name, int parent = 0) {
    nodes_.push_back({name, 1, parent, {}});
    return static_cast<int>(nodes_.size()) - 1;
  }
  void addStream(const std::u16string& name, std::vector<std::uint8_t> data, int parent = 0) {
    nodes_.push_back({name, 2, parent, std::move(data)});
  }

  Built build() const {
    const std::size_t ss = version_ == 4 ? 4096 : 512;
    const std::size_t per = ss / 4;
    const std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF;
    Built b;
    b.sectorSize = ss;

    // Mini stream and mini FAT.
    std::vector<std::uint8_t> mini;
    std::vector<std::uint32_t> miniFat;
    std::vector<std::uint32_t> start(nodes_.size(), kEnd);
    for (std::size_t i = 1; i < nodes_.size(); ++i) {
      const Node& n = nodes_[i];
      // A stream of 4095 bytes goes into the mini stream, one of 4096 gets sectors of its own. The
      // sizing, chaining and copying loops below repeat this cutoff and must agree with it, or
      // start would hold a sector number of the wrong kind.
      if (n.type != 2 || n.data.empty() || n.data.size() >= 4096) continue;
      std::uint32_t first = static_cast<std::uint32_t>(mini.size() / 64);
      std::size_t count = (n.data.size() + 63) / 64;
      for (std::size_t k = 0; k < count; ++k) {
        // A stream's mini sectors are consecutive, so each entry names the next: 100 bytes
        // starting at mini sector 0 take two, with the entries 1 and end marker.
        miniFat.push_back(k + 1 < count ? first + static_cast<std::uint32_t>(k) + 1 : kEnd);
      }
      mini.insert(mini.end(), n.data.begin(), n.data.end());
      // Padding makes the next stream start on a mini sector boundary. The outer % 64 keeps an
      // exact multiple from gaining an empty mini sector: 100 bytes get 28 more, 128 get none.
      mini.resize(mini.size() + (64 - mini.size() % 64) % 64, 0);
      start[i] = first;
    }
    auto sectorsFor = [&](std::size_t bytes) { return (bytes + ss - 1) / ss; };
    std::size_t miniFatSectors = sectorsFor(miniFat.size() * 4);
    std::size_t miniSectors = sectorsFor(mini.size());
    std::size_t dirSectors = sectorsFor(nodes_.size() * 128);
    std::size_t bigSectors = 0;
    for (std::size_t i = 1; i < nodes_.size(); ++i) {
      if (nodes_[i].type == 2 && nodes_[i].data.size() >= 4096) {
        bigSectors += sectorsFor(nodes_[i].data.size());
      }
    }
    std::size_t other = dirSectors + miniFatSectors + miniSectors + bigSectors;
    std::size_t fatCount = 1, difatCount = 0;
    // The FAT also describes its own sectors and those of the DIFAT, so its size depends on itself
    // and is raised until it fits. With 512-byte sectors and other = 128, one FAT sector offers
    // 128 entries for 129 sectors; two offer 256 for 130.
    for (;;) {
      // Rounds up over per - 1, as one slot of a DIFAT sector is the link: 116 FAT sectors leave 7
      // beyond the header, and (7 + 126) / 127 = 1.
      difatCount = fatCount > 109 ? (fatCount - 109 + per - 2) / (per - 1) : 0;
      if (fatCount * per >= other + fatCount + difatCount) break;
      ++fatCount;
    }
    std::size_t total = fatCount + difatCount + other;
    std::vector<std::uint32_t> fat(fatCount * per, kFree);
    std::uint32_t next = 0;
    // Takes the next count sectors and returns the first, or the end marker when count is 0.
    // Marker 0 links them into a chain; another marker is stored in each entry. The order of the
    // calls below is therefore the physical order of the regions, on which the helpers of Built
    // depend.
    auto chainOf = [&](std::size_t count, std::uint32_t marker) {
      std::uint32_t first = next;
      for (std::size_t k = 0; k < count; ++k, ++next) {
        fat[next] = marker != 0 ? marker : (k + 1 < count ? next + 1 : kEnd);
      }
      return count ? first : kEnd;
    };
    chainOf(fatCount, 0xFFFFFFFD);
    std::uint32_t difatFirst = chainOf(difatCount, 0xFFFFFFFC);
    b.firstDirSector = chainOf(dirSectors, 0);
    b.firstMiniFatSector = chainOf(miniFatSectors, 0);
    std::uint32_t miniFirst = chainOf(miniSectors, 0);
    for (std::size_t i = 1; i < nodes_.size(); ++i) {
      if (nodes_[i].type == 2 && nodes_[i].data.size() >= 4096) {
        start[i] = chainOf(sectorsFor(nodes_[i].data.size()), 0);
      }
    }
    b.fatSectors = static_cast<std::uint32_t>(fatCount);
    b.difatSectors = static_cast<std::uint32_t>(difatCount);

    b.bytes.assign((total + 1) * ss, 0);
    std::uint8_t* h = b.bytes.data();
    const std::uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(h, sig, 8);
    put16(h + 24, 0x3E);
    put16(h + 26, static_cast<std::uint16_t>(version_));
    put16(h + 28, 0xFFFE);
    // The shift is the base-2 logarithm of ss: 2^9 = 512, 2^12 = 4096.
    put16(h + 30, version_ == 4 ? 12 : 9);
    put16(h + 32, 6);
    put32(h + 40, version_ == 4 ? static_cast<std::uint32_t>(dirSectors) : 0);
    put32(h + 44, static_cast<std::uint32_t>(fatCount));
    put32(h + 48, b.firstDirSector);
    put32(h + 56, 4096);
    put32(h + 60, miniFatSectors ? b.firstMiniFatSector : kEnd);
    put32(h + 64, static_cast<std::uint32_t>(miniFatSectors));
    put32(h + 68, difatCount ? difatFirst : kEnd);
    put32(h + 72, static_cast<std::uint32_t>(difatCount));
    for (std::size_t k = 0; k < 109; ++k) {
      // The FAT begins at sector 0, so the id of its k-th sector is k itself.
      put32(h + 76 + k * 4, k < fatCount ? static_cast<std::uint32_t>(k) : kFree);
    }
    auto at = [&](std::uint32_t s) { return b.bytes.data() + (std::size_t{s} + 1) * ss; };
    // DIFAT sectors: per - 1 FAT ids each, then the next DIFAT sector.
    for (std::size_t d = 0; d < difatCount; ++d) {
      std::uint8_t* p = at(difatFirst + static_cast<std::uint32_t>(d));
      for (std::size_t k = 0; k < per - 1; ++k) {
        // Continues where the previous list stopped: with 512-byte sectors the second DIFAT sector
        // starts at 109 + 127 = 236.
        std::size_t fatIndex = 109 + d * (per - 1) + k;
        put32(p + k * 4, fatIndex < fatCount ? static_cast<std::uint32_t>(fatIndex) : kFree);
      }
      put32(p + (per - 1) * 4,
            d + 1 < difatCount ? difatFirst + static_cast<std::uint32_t>(d) + 1 : kEnd);
    }
    for (std::size_t k = 0; k < fat.size(); ++k) put32(at(0) + k * 4, fat[k]);
    for (std::size_t k = 0; k < miniFat.size(); ++k)
      put32(at(b.firstMiniFatSector) + k * 4, miniFat[k]);
    for (std::size_t k = miniFat.size(); k < miniFatSectors * per; ++k) {
      put32(at(b.firstMiniFatSector) + k * 4, kFree);
    }
    if (!mini.empty()) std::memcpy(at(miniFirst), mini.data(), mini.size());

    // Directory: each storage's children as a balanced tree sorted by the name rule.
    std::vector<std::uint32_t> left(nodes_.size(), kFree), right(nodes_.size(), kFree),
        child(nodes_.size(), kFree);
    for (std::size_t p = 0; p < nodes_.size(); ++p) {
      std::vector<std::uint32_t> kids;
      for (std::size_t i = 1; i < nodes_.size(); ++i) {
        if (nodes_[i].parent == static_cast<int>(p) && nodes_[i].type != 5) kids.push_back(i);
      }
      std::sort(kids.begin(), kids.end(), [&](std::uint32_t a, std::uint32_t c) {
        return lessName(nodes_[a].name, nodes_[c].name);
      });
      // The middle child heads the subtree and each half recurses, which keeps the depth
      // logarithmic. Of five sorted children number 2 is on top, with 0 to its left and 3 to its
      // right. An empty range, as for a node without children, gives the free marker.
      std::function<std::uint32_t(int, int)> tree = [&](int lo, int hi) -> std::uint32_t {
        if (lo > hi) return kFree;
        int mid = (lo + hi) / 2;
        std::uint32_t id = kids[mid];
        left[id] = tree(lo, mid - 1);
        right[id] = tree(mid + 1, hi);
        return id;
      };
      child[p] = tree(0, static_cast<int>(kids.size()) - 1);
    }
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      const Node& n = nodes_[i];
      std::uint8_t* e = b.bytes.data() + b.dirEntryOffset(static_cast<std::uint32_t>(i));
      for (std::size_t k = 0; k < n.name.size() && k < 31; ++k) put16(e + k * 2, n.name[k]);
      // Length in bytes including the zero terminator, which the initial zero fill already
      // supplies: "Root Entry" gives 22. The cut at 31 units leaves room for it in the 64-byte
      // field.
      put16(e + 64, static_cast<std::uint16_t>((std::min<std::size_t>(n.name.size(), 31) + 1) * 2));
      e[66] = n.type;
      e[67] = 1;  // black
      put32(e + 68, left[i]);
      put32(e + 72, right[i]);
      put32(e + 76, child[i]);
      // The root's entry describes the mini stream: the start is its first regular sector, the
      // size its padded total.
      std::uint64_t size = i == 0 ? mini.size() : n.data.size();
      put32(e + 116, i == 0 ? (mini.empty() ? kEnd : miniFirst) : (n.type == 2 ? start[i] : 0));
      put32(e + 120, static_cast<std::uint32_t>(size));
      put32(e + 124, static_cast<std::uint32_t>(size >> 32));
      b.dirId[n.name] = static_cast<std::uint32_t>(i);
      if (n.type == 2) b.firstSector[n.name] = start[i];
      if (n.type == 2 && n.data.size() >= 4096) {
        // One copy is enough because chainOf hands out consecutive sectors; the tail of the last
        // one stays zero.
        std::memcpy(at(start[i]), n.data.data(), n.data.size());
      }
    }
    // Unused directory slots of the last sector stay zero: type 0, which the tree never names.
    return b;
  }

 private:
  struct Node {
    std::u16string name;
    std::uint8_t type;
    int parent;
    std::vector<std::uint8_t> data;
  };
  static void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
  }
  static void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  static char16_t upper(char16_t c) { return (c >= u'a' && c <= u'z') ? c - 32 : c; }
  static bool lessName(const std::u16string& a, const std::u16string& b) {
    // Length decides first, so Workbook with 8 units sorts before ObjectPool with 10. Equal names
    // give false both ways, as std::sort requires.
    if (a.size() != b.size()) return a.size() < b.size();
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (upper(a[i]) != upper(b[i])) return upper(a[i]) < upper(b[i]);
    }
    return false;
  }

  int version_;
  std::vector<Node> nodes_;
};

}  // namespace lorvane::testing
