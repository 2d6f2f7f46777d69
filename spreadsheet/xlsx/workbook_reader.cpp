/*
 * Turns the workbook part into a list of sheet entries. The parser walks nested elements: the root
 * hands sheets to one object, which hands each sheet child to a single reused Sheet object, and
 * that appends one entry per element to the caller's vector. The vector is passed down by
 * reference through all the levels, so entries arrive in document order and must outlive the
 * parse.
 */
#include "spreadsheet/xlsx/workbook_reader.h"

#include "package/package_messages.h"
#include "spreadsheet/read_error.h"
#include "spreadsheet/xlsx/part_reading.h"

namespace lorvane::xlsx {

namespace {

class WorkbookElement : public TXMLElement {
 public:
  using Entry = SheetEntry;
  explicit WorkbookElement(std::vector<Entry>& entries) : sheets_(entries) {}

  class Sheet : public TXMLElement {
   public:
    explicit Sheet(std::vector<Entry>& entries) : entries_(entries) {}
    void AssignAttributes(TXMLTokenizer& tok) override {
      const XmlAttribute* id = tok.findAttribute("r:id");
      if (!id || id->raw.empty()) return;  // a sheet without a part is left out
      // Tested before appending, so with kMaxSheets at 65535 the 65535th entry still fits and the
      // next one throws. Sheets that returned above do not count.
      if (entries_.size() >= kMaxSheets) {
        throw EXLSReadError(formatMessage("The workbook lists more than %d sheets", kMaxSheets),
                            FailureKind::kTooLarge);
      }
      Entry e;
      std::string scratch;
      // Copied into its own string because scratch is reused for the attributes below.
      e.rId = std::string(xmlAttributeUtf8(id->raw, scratch));
      if (const XmlAttribute* a = tok.findAttribute("name")) e.name = xmlAttributeValue(a->raw);
      if (const XmlAttribute* a = tok.findAttribute("sheetId"))
        e.sheetId = xmlInteger(xmlAttributeUtf8(a->raw, scratch));
      if (const XmlAttribute* a = tok.findAttribute("state")) {
        // The position of the matching name becomes the enum value, so this list must keep the
        // order of SheetState.
        e.state = static_cast<SheetState>(
            enumValue(xmlAttributeUtf8(a->raw, scratch), {"visible", "hidden", "veryHidden"}));
      }
      entries_.push_back(std::move(e));
    }
    TXMLElement* HandleElement(TXMLTokenizer&) override { return &xmlSkipElement(); }

   private:
    std::vector<Entry>& entries_;
  };

  class Sheets : public TXMLElement {
   public:
    explicit Sheets(std::vector<Entry>& entries) : sheet_(entries) {}
    TXMLElement* HandleElement(TXMLTokenizer& tok) override {
      return tok.name().is("sheet") ? &sheet_ : nullptr;
    }

   private:
    Sheet sheet_;
  };

  TXMLElement* HandleElement(TXMLTokenizer& tok) override {
    if (tok.name().is("sheets")) return &sheets_;
    if (isOneOf(tok.name(),
                {"fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews",
                 "functionGroups", "externalReferences", "definedNames", "calcPr", "oleSize",
                 "customWorkbookViews", "pivotCaches", "smartTagPr", "smartTagTypes",
                 "webPublishing", "fileRecoveryPr", "webPublishObjects", "extLst"}))
      return &xmlSkipElement();
    return nullptr;
  }

 private:
  Sheets sheets_;
};

}  // namespace

// Appends to what entries already holds; if parsing throws, the sheets appended so far stay in it.
void readSheetList(InputStream& part, std::vector<SheetEntry>& entries) {
  WorkbookElement workbook(entries);
  PartRoot root("workbook", workbook);
  parsePart(part, root);
}

}  // namespace lorvane::xlsx
