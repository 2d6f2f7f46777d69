/*
 * Counts the xf elements directly inside cellXfs by letting the parser walk the style sheet and
 * skipping the rest of its known sections.
 */
#include "spreadsheet/xlsx/styles_reader.h"

#include "spreadsheet/xlsx/part_reading.h"

namespace lorvane::xlsx {

namespace {

class StyleSheetElement : public TXMLElement {
 public:
  class CellXfs : public TXMLElement {
   public:
    explicit CellXfs(int& count) : count_(count) {}
    TXMLElement* HandleElement(TXMLTokenizer& tok) override {
      if (!tok.name().is("xf")) return nullptr;
      ++count_;
      return &xmlSkipElement();
    }

   private:
    int& count_;
  };

  TXMLElement* HandleElement(TXMLTokenizer& tok) override {
    if (tok.name().is("cellXfs")) return &cellXfs_;
    // The cellStyleXfs section holds xf elements too; skipping it whole keeps them out of the
    // count.
    if (isOneOf(tok.name(), {"numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellStyles",
                             "dxfs", "tableStyles", "colors", "extLst"}))
      return &xmlSkipElement();
    return nullptr;
  }
  int count = 0;

 private:
  // Bound to this object's count, so a copied StyleSheetElement would still count into the
  // original.
  CellXfs cellXfs_{count};
};

}  // namespace

int readCellFormatCount(InputStream& part) {
  StyleSheetElement styleSheet;
  PartRoot root("styleSheet", styleSheet);
  parsePart(part, root);
  return styleSheet.count;
}

}  // namespace lorvane::xlsx
