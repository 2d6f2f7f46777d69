// Hits in spreadsheets: the workbook loaded as the spreadsheet matcher loads it and
// scanned with the matcher's own scan, which moves on from each match to the next
// (several in one cell included); the cell under the scan's cursor is the place.

#include <algorithm>
#include <tuple>
#include <vector>

#include "hits/text_hits.h"
#include "matchers/opendocument_matcher.h"
#include "platform/delimited_list.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/xls_document.h"

namespace lorvane::hits {
namespace {

struct CellHit {
  int sheet, row, column, position;
  std::size_t text;
  auto key() const { return std::tie(sheet, row, column, position, text); }
  bool operator<(const CellHit& o) const { return key() < o.key(); }
};

void scanWorkbook(TXLSWorkbook& book, const HitRequest& request, HitCollector& out) {
  const std::vector<std::u16string> texts = splitDelimited<char16_t>(request.texts, u',');
  std::vector<CellHit> found;
  for (std::size_t t = 0; t < texts.size() && out.wantMore(); ++t) {
    book.BeginFindText();
    while (found.size() < out.remainingToCount() && book.FindText(texts[t], !request.matchCase)) {
      const TXLSWorksheet& sheet = book.GetItems(book.FCurrFindSheet);
      found.push_back(
          {book.FCurrFindSheet, sheet.FCurrFindRow, sheet.FCurrFindCol, sheet.FCurrFindPos - 1, t});
      if (request.cancel && request.cancel->load(std::memory_order_relaxed)) break;
    }
  }
  std::sort(found.begin(), found.end());
  for (const CellHit& h : found) {
    if (!out.wantMore()) return;
    if (!out.listing()) {
      out.count();
      continue;
    }
    TXLSWorksheet& sheet = book.GetItems(h.sheet);
    const std::u16string cell = sheet.GetAsString(h.column, h.row);
    Hit hit;
    hit.text = texts[h.text];
    hit.place.kind = PlaceKind::kCell;
    hit.place.sheet = sheet.FDataSheet.FName;
    hit.place.row = h.row;
    hit.place.column = h.column;
    const std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(h.position), cell.size());
    const std::size_t length = std::min(hit.text.size(), cell.size() - at);
    cutContext(cell, 0, cell.size(), at, length, hit);
    out.list(std::move(hit));
  }
}

}  // namespace

void findSheetHits(const std::string& path, const HitRequest& request, bool openDocument,
                   HitCollector& out) {
  if (openDocument) {
    TXLSWorkbook book;
    if (loadOdsWorkbook(path, book)) {
      scanWorkbook(book, request, out);
      return;
    }
    // An Excel or WPS workbook under an OpenDocument name, as the matcher reads it.
  }
  TXLSDocument document;
  document.LoadFromFile(path);
  scanWorkbook(document, request, out);
}

}  // namespace lorvane::hits
