// The SpreadsheetML reader: styles, shared strings, the workbook part and every
// worksheet read into the workbook model, then scanned. An input that opens with "PK"
// is a whole .xlsx package; any other input is cut at "\n=#=\n" into the parts of a
// minimal package (workbook, sheet, shared strings, styles, relationships) and stored
// uncompressed, so mutations reach the XML of the parts.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "fuzz/workbook_scan.h"
#include "spreadsheet/read_error.h"
#include "spreadsheet/xlsx/read_xlsx.h"

namespace {

// Package bytes, copied from the input or built around its parts, are loaded by TXLSReadXLSX into
// a TXLSWorkbook, which is then scanned for a few texts. The constants fix the content types and
// relationships, while the parts they lead to come from the input. The scan follows both a
// completed load and one cut short by a caught error, so the workbook model is also exercised half
// filled.
constexpr std::string_view kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>)";
constexpr std::string_view kRootRels =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
// Targets are relative to xl/ and have to match the names in kNames. The workbook part comes from
// the input, so it reaches the worksheet only by using rId1 and the chart sheet by using rId4.
constexpr std::string_view kWorkbookRels =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/><Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet" Target="chartsheets/sheet2.xml"/></Relationships>)";

// The limit of 5 equals the number of names in kNames. Separators after the fourth cut stay inside
// the fifth part, and an input without a separator becomes the workbook part alone, even when it
// is empty.
std::string package(std::string_view input) {
  auto parts = lorvane::fuzzing::splitParts(input, 5);
  lorvane::fuzzing::StoredZip zip;
  zip.add("[Content_Types].xml", kContentTypes);
  zip.add("_rels/.rels", kRootRels);
  zip.add("xl/_rels/workbook.xml.rels", kWorkbookRels);
  static const char* const kNames[] = {"xl/workbook.xml", "xl/worksheets/sheet1.xml",
                                       "xl/sharedStrings.xml", "xl/styles.xml",
                                       "xl/chartsheets/sheet2.xml"};
  // splitParts returns one to five parts, so k stays within kNames; raising its limit needs
  // another name too. With two parts, only the workbook and the sheet are added, and the
  // relationships to the other three lead to absent members.
  for (std::size_t k = 0; k < parts.size(); ++k) zip.add(kNames[k], parts[k]);
  return zip.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvane;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string bytes = fuzzing::startsWith(data, size, "PK") ? std::string(input) : package(input);
  TXLSWorkbook workbook;
  workbook.Clear(0);
  // Paired with the FManager.AfterRead() in finishAndScan, which is reached after a caught error
  // as well.
  workbook.FManager.BeforeRead();
  workbook.FManager.setVersion(xvExcel2007);
  try {
    TXLSReadXLSX reader(workbook.FManager);
    reader.loadFromSource(std::make_shared<MemorySource>(std::move(bytes)));
  } catch (const EXLSReadError&) {
  } catch (const PackageError&) {
  } catch (const XmlError&) {
  }
  // This stands outside the try block, so an exception from the scan, even one of the three types
  // above, is not swallowed.
  fuzzing::finishAndScan(workbook);
  return 0;
}
