// Builds small workbook packages for the reader tests.
#pragma once

#include <string>
#include <vector>

#include "tests/package/zip_writer.h"

namespace lorvane::test {

inline constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// The namespaces of the Strict form of the format.
inline constexpr const char* kStrictMainNs = "http://purl.oclc.org/ooxml/spreadsheetml/main";
inline constexpr const char* kStrictRelNs =
    "http://purl.oclc.org/ooxml/officeDocument/relationships";

struct SheetPart {
  // Lets a sheet be written as {name, xml}; type and state then fall back to a visible worksheet.
  // All four members are set here, so there is no default-constructed part.
  SheetPart(std::string n, std::string x, std::string t = "worksheet", std::string s = "")
      : name(std::move(n)), xml(std::move(x)), type(std::move(t)), state(std::move(s)) {}
  std::string name;
  std::string xml;  // the whole part; empty for the default sheet of sheetData()
  std::string type = "worksheet";
  std::string state;  // "", "hidden", "veryHidden"
};

// A worksheet part around the given sheetData content.
inline std::string worksheet(const std::string& rows) {
  // The rows go in as they are, so they must already be well-formed XML. The dimension stays "A1"
  // however many cells the rows hold.
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"") +
         kMainNs + "\" xmlns:r=\"" + kRelNs + "\"><dimension ref=\"A1\"/><sheetData>" + rows +
         "</sheetData></worksheet>";
}

inline std::string sharedStrings(const std::string& items) {
  return std::string("<sst xmlns=\"") + kMainNs + "\">" + items + "</sst>";
}

struct WorkbookPackage {
  std::vector<SheetPart> sheets;
  std::string sst;          // the whole shared strings part, or empty for none
  std::string styles;       // the whole styles part, or empty for none
  std::string workbookXml;  // overrides the generated workbook part
  // Strict namespaces and relationship types for the generated parts (the sheets and
  // shared strings are written by the test in the namespace it chooses).
  bool strict = false;

  std::string build(std::uint16_t method = 8) const {
    const char* kMainNs = strict ? kStrictMainNs : test::kMainNs;
    const char* kRelNs = strict ? kStrictRelNs : test::kRelNs;
    ZipWriter w;
    std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::string book =
        std::string("<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs + "\"><sheets>";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      std::string id = "rId" + std::to_string(i + 1);
      std::string file =
          (sheets[i].type == "chartsheet" ? "chartsheets/sheet" : "worksheets/sheet") +
          std::to_string(i + 1) + ".xml";
      rels += "<Relationship Id=\"" + id + "\" Type=\"" + kRelNs + "/" + sheets[i].type +
              "\" Target=\"" + file + "\"/>";
      book += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + std::to_string(i + 1) + "\"" +
              (sheets[i].state.empty() ? "" : " state=\"" + sheets[i].state + "\"") + " r:id=\"" +
              id + "\"/>";
      w.add({"xl/" + file, sheets[i].xml, method});
    }
    book += "</sheets></workbook>";
    if (!sst.empty()) {
      rels += std::string("<Relationship Id=\"rIdS\" Type=\"") + kRelNs +
              "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
      w.add({"xl/sharedStrings.xml", sst, method});
    }
    if (!styles.empty()) {
      rels += std::string("<Relationship Id=\"rIdT\" Type=\"") + kRelNs +
              "/styles\" Target=\"styles.xml\"/>";
      w.add({"xl/styles.xml", styles, method});
    }
    rels += "</Relationships>";
    w.add({"xl/workbook.xml", workbookXml.empty() ? book : workbookXml, method});
    w.add({"xl/_rels/workbook.xml.rels", rels, method});
    w.add({"[Content_Types].xml",
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>",
           method});
    w.add({"_rels/.rels",
           std::string("<Relationships "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" Type=\"") +
               kRelNs + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>",
           method});
    return w.build();
  }
};

}  // namespace lorvane::test
