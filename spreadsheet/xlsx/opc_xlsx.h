// The workbook view of an OPC package (SpreadsheetML): the workbook part and the
// parts the workbook reader asks for, located through the package's relationships.
//
// Threading: one package per thread, like the container.
#pragma once

#include <memory>
#include <string_view>
#include <unordered_set>

#include "package/opc_container.h"

namespace lorvane {

class TOPC_XLSX : public TOPCContainer {
 public:
  // Also finds the workbook: "Can not find workbook in OPC" when the root has no
  // officeDocument relationship, "More than one workbook in OPC" when it has several.
  // The relationship types of the Strict form of the format are taken as well; the
  // workbook's own relationships are then looked up in the family it was found by.
  void OpenRead(std::shared_ptr<const RandomAccessSource> source) override;
  void Close() override;

  TOPCItem* workbook() const { return FWorkbook; }
  // Parts of the workbook by type; nullptr when the package has none.
  std::unique_ptr<InputStream> ReadWorkbook();
  std::unique_ptr<InputStream> ReadStyles();
  std::unique_ptr<InputStream> ReadSST();
  // True when the workbook's relationship with this Id is a chart sheet.
  bool SheetIsChartSheet(std::string_view id) const;
  // The worksheet (or chart sheet) part of a relationship Id of the workbook; it stays
  // the current sheet until CloseSheet. "Can not find worksheet in OPC" for an unknown
  // Id, "OPC Item is not of excpected type "%s"" for another kind of part. nullptr
  // when the part was opened as a sheet before: several sheets (or relationships) that
  // name one part are read once, not once each.
  std::unique_ptr<InputStream> OpenAndReadSheet(std::string_view id);
  std::unique_ptr<InputStream> OpenAndReadChartSheet(std::string_view id);
  void CloseSheet() { FCurrSheet = nullptr; }
  TOPCItem* currentSheet() const { return FCurrSheet; }

 private:
  std::unique_ptr<InputStream> readWorkbookPartByType(std::string_view suffix);
  // The relationship type of this name in the family the workbook was found by.
  std::string typeOf(std::string_view suffix) const;
  std::unique_ptr<InputStream> openSheet(std::string_view id, std::string_view type);

  TOPCItem* FWorkbook = nullptr;
  TOPCItem* FCurrSheet = nullptr;
  bool strict_ = false;                   // the workbook came by the Strict relationship type
  std::unordered_set<int> sheetMembers_;  // archive members opened as sheets
};

}  // namespace lorvane
