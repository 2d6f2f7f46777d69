// Building blocks of the OPC tests: a content-types part, relationship parts and
// reading a package written by ZipWriter.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "package/opc_container.h"
#include "tests/package/zip_writer.h"

namespace lorvane::test {

// One override has a leading slash and the other has none, so lookups must treat both forms alike.
inline const std::string kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" ContentType=\"wb\"/>"
    "<Override PartName=\"xl/styles.xml\" ContentType=\"st\"/></Types>";

// With a prefix such as "r" the elements become r:Relationship and the namespace is declared as
// xmlns:r; without one it is the default namespace. Values are inserted unescaped, so a caller
// must escape & and quotes itself.
inline std::string rels(const std::vector<std::array<std::string, 3>>& items,
                        const std::string& prefix = "") {
  std::string p = prefix.empty() ? "" : prefix + ":";
  std::string xml = "<" + p + "Relationships xmlns" + (prefix.empty() ? "" : ":" + prefix) +
                    "=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& [id, type, target] : items) {
    xml +=
        "<" + p + "Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"";
    // Only the start of the target is tested, so a relative part name beginning with "http" would
    // be marked external too.
    if (target.rfind("http", 0) == 0) xml += " TargetMode=\"External\"";
    xml += "/>";
  }
  return xml + "</" + p + "Relationships>";
}

inline std::string rel(const char* suffix) {
  return officeRelationshipType(suffix);
}

// A read may give less than the buffer holds; only 0 means the end. Exceptions from the stream
// pass through.
inline std::string readAll(InputStream& in) {
  std::string out;
  char buf[4096];
  for (std::size_t got; (got = in.read(buf, sizeof buf)) > 0;) out.append(buf, got);
  return out;
}

// Returns a fixed text when nothing is thrown, so a missing error fails the comparison visibly.
template <typename F>
std::string errorOf(F f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

inline void open(TOPCContainer& pkg, const ZipWriter& w) {
  pkg.OpenRead(std::make_shared<MemorySource>(w.build()));
}

}  // namespace lorvane::test
