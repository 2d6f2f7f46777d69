// The compound-file reader: opening arbitrary bytes, walking the whole storage tree and
// reading every stream. Damage must end in CompoundFileError and nothing else.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/compound_file.h"

namespace {

constexpr std::uint64_t kStreamCap = 8u << 20;  // keeps hostile sizes cheap to reject

void walk(const lorvane::CompoundFile& file, const std::vector<lorvane::CompoundFileEntry>& entries,
          int depth, int& budget) {
  using Kind = lorvane::CompoundFileEntry::Kind;
  for (const auto& e : entries) {
    if (--budget < 0) return;
    try {
      if (e.kind == Kind::kStream) {
        std::vector<std::uint8_t> bytes = file.readStream(e, kStreamCap);
        if (bytes.size() != e.size) __builtin_trap();  // a stream reads back whole
      } else if (depth < 8) {
        walk(file, file.children(e), depth + 1, budget);
      }
    } catch (const lorvane::CompoundFileError&) {
      // One damaged stream or storage; the others are still read.
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvane;
  try {
    CompoundFile file =
        CompoundFile::openBytes(std::string(reinterpret_cast<const char*>(data), size));
    int budget = 256;
    walk(file, file.rootEntries(), 0, budget);
    for (const char* name : {"Workbook", "Book", "WordDocument", "EncryptionInfo"}) {
      if (auto e = file.find(std::string_view(name))) {
        try {
          file.readStream(*e, kStreamCap);
        } catch (const CompoundFileError&) {
        }
      }
    }
  } catch (const CompoundFileError&) {
  }
  return 0;
}
