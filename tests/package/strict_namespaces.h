// Rewrites the XML of a test package from the transitional namespaces and
// relationship types of Office Open XML to those of its Strict form, so that one
// package built by a test reads as both.
#pragma once

#include <string>
#include <utility>

namespace lorvane::test {

inline std::string toStrictNamespaces(std::string xml) {
  static const std::pair<const char*, const char*> kPairs[] = {
      {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
       "http://purl.oclc.org/ooxml/officeDocument/relationships"},
      {"http://schemas.openxmlformats.org/officeDocument/2006/math",
       "http://purl.oclc.org/ooxml/officeDocument/math"},
      {"http://schemas.openxmlformats.org/wordprocessingml/2006/main",
       "http://purl.oclc.org/ooxml/wordprocessingml/main"},
      {"http://schemas.openxmlformats.org/spreadsheetml/2006/main",
       "http://purl.oclc.org/ooxml/spreadsheetml/main"},
      {"http://schemas.openxmlformats.org/presentationml/2006/main",
       "http://purl.oclc.org/ooxml/presentationml/main"},
      {"http://schemas.openxmlformats.org/drawingml/2006/main",
       "http://purl.oclc.org/ooxml/drawingml/main"},
  };
  for (const auto& [from, to] : kPairs) {
    const std::string f(from), t(to);
    for (std::size_t at = 0; (at = xml.find(f, at)) != std::string::npos; at += t.size())
      xml.replace(at, f.size(), t);
  }
  return xml;
}

}  // namespace lorvane::test
