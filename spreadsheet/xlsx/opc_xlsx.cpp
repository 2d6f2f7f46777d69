/*
 * Locates the workbook part and opens the parts related to it by relationship type or Id. OpenRead
 * has to succeed first: it sets FWorkbook and strict_, and typeOf then builds later types in the
 * same family. Sheets go through openSheet, which remembers the archive members already opened
 * until the next OpenRead or Close.
 */
#include "spreadsheet/xlsx/opc_xlsx.h"

#include "spreadsheet/xlsx/xlsx_messages.h"

namespace lorvane {

void TOPC_XLSX::OpenRead(std::shared_ptr<const RandomAccessSource> source) {
  FWorkbook = nullptr;
  FCurrSheet = nullptr;
  sheetMembers_.clear();
  strict_ = false;
  TOPCContainer::OpenRead(std::move(source));
  auto books = findAllByType(root(), officeRelationshipType("officeDocument"));
  // The Strict type is tried only when the usual one finds nothing, so a package with one of each
  // opens by the usual one and does not count as two workbooks.
  if (books.empty()) {
    books = findAllByType(root(), strictOfficeRelationshipType("officeDocument"));
    strict_ = !books.empty();
  }
  if (books.empty()) throw PackageError(xlsx_messages::kNoWorkbook);
  if (books.size() > 1) throw PackageError(xlsx_messages::kMoreThanOneWorkbook);
  FWorkbook = books.front();
}

std::string TOPC_XLSX::typeOf(std::string_view suffix) const {
  return strict_ ? strictOfficeRelationshipType(suffix) : officeRelationshipType(suffix);
}

void TOPC_XLSX::Close() {
  strict_ = false;
  FWorkbook = nullptr;
  FCurrSheet = nullptr;
  sheetMembers_.clear();
  TOPCContainer::Close();
}

std::unique_ptr<InputStream> TOPC_XLSX::ReadWorkbook() {
  TOPCItem* book = findByType(root(), typeOf("officeDocument"));
  return book ? openPart(*book) : nullptr;
}

std::unique_ptr<InputStream> TOPC_XLSX::readWorkbookPartByType(std::string_view suffix) {
  if (!FWorkbook) return nullptr;
  TOPCItem* item = findByType(*FWorkbook, typeOf(suffix));
  return item ? openPart(*item) : nullptr;
}

std::unique_ptr<InputStream> TOPC_XLSX::ReadStyles() {
  return readWorkbookPartByType("styles");
}
std::unique_ptr<InputStream> TOPC_XLSX::ReadSST() {
  return readWorkbookPartByType("sharedStrings");
}

bool TOPC_XLSX::SheetIsChartSheet(std::string_view id) const {
  if (!FWorkbook) return false;
  TOPCItem* item = FWorkbook->childById(id);
  // An unknown Id gives false here, while openSheet throws for it.
  return item && item->FType == typeOf("chartsheet");
}

std::unique_ptr<InputStream> TOPC_XLSX::openSheet(std::string_view id, std::string_view type) {
  TOPCItem* item = FWorkbook ? findById(*FWorkbook, id, typeOf(type)) : nullptr;
  if (!item) throw PackageError(xlsx_messages::kWorksheetNotFound);
  const int member = memberOf(*item);
  // If two Ids name the same part, the first call gets its stream and the second nullptr, with
  // FCurrSheet unchanged. Negative member numbers are not tracked.
  if (member >= 0 && !sheetMembers_.insert(member).second) return nullptr;
  auto stream = openPart(*item);
  FCurrSheet = item;
  return stream;
}

std::unique_ptr<InputStream> TOPC_XLSX::OpenAndReadSheet(std::string_view id) {
  return openSheet(id, "worksheet");
}

std::unique_ptr<InputStream> TOPC_XLSX::OpenAndReadChartSheet(std::string_view id) {
  return openSheet(id, "chartsheet");
}

}  // namespace lorvane
