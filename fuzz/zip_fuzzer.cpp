// The ZIP/OPC reader: the end record, the central directory and the local headers of
// arbitrary bytes, every member read to its end (inflating where deflated), then the
// same bytes opened as an OPC package: content types, the relationship tree and the
// parts it leads to.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "package/opc_container.h"
#include "package/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvane;
  auto source =
      std::make_shared<MemorySource>(std::string(reinterpret_cast<const char*>(data), size));
  TXLSZipArchive zip;
  try {
    zip.loadFromSource(source);
  } catch (const PackageError&) {
    return 0;
  }
  char buffer[16384];
  std::size_t members = zip.Count() < 64 ? zip.Count() : 64;
  for (std::size_t k = 0; k < members; ++k) {
    try {
      auto stream = zip.openMember(k);
      std::uint64_t total = 0;
      for (std::size_t got; (got = stream->read(buffer, sizeof buffer)) > 0;) {
        total += got;
        // A deflated member never yields more than its declared size; a stored one
        // gives its stored bytes, so no more than its data in the file.
        const TXLSZipFile& f = zip.file(k);
        if (total > (f.compressionMethod == 0 ? f.compressedSize : f.uncompressedSize))
          __builtin_trap();
      }
    } catch (const PackageError&) {
    }
    if (zip.Find(zip.file(k).name) < 0) __builtin_trap();  // every member can be found
  }

  TOPCContainer package;
  try {
    package.OpenRead(source);
    int parts = 0;
    // Breadth over the relationship tree (bounded by the container's own limits).
    std::vector<TOPCItem*> todo{&package.root()};
    while (!todo.empty() && parts < 64) {
      TOPCItem* item = todo.back();
      todo.pop_back();
      (void)item->AbsoluteTarget();
      (void)item->relationshipPartName();
      (void)package.contentTypes().Find(item->AbsoluteTarget());
      for (auto& child : item->FChilds) todo.push_back(child.get());
      if (item == &package.root() || item->isExternal()) continue;
      ++parts;
      try {
        auto part = package.openPart(*item);
        while (part->read(buffer, sizeof buffer) > 0) {
        }
      } catch (const PackageError&) {
      }
    }
    (void)package.findAllByType(package.root(), officeRelationshipType("officeDocument"));
  } catch (const PackageError&) {
  } catch (const XmlError&) {
  }
  return 0;
}
