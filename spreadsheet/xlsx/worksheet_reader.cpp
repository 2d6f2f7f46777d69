/*
 * Streams a worksheet part into the cell store, one cell at a time, with no list of cells in
 * between. There are two routes: parser events fill the row and cell elements, while a raw path
 * scans the bytes of common cells and row changes directly and returns 0 to leave anything else to
 * the events. Both routes share the same row and cell objects and end in the same store steps, so
 * a change to one must be matched in the other. Row position, last column, formula areas and work
 * counters live in SheetReader; a row must begin before its cells are stored and end before the
 * next begins.
 */
#include "spreadsheet/xlsx/worksheet_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "package/package_messages.h"
#include "platform/text_codec.h"
#include "spreadsheet/read_error.h"
#include "spreadsheet/xlsx/array_areas.h"
#include "spreadsheet/xlsx/raw_scan.h"
#include "spreadsheet/xlsx/rich_text_element.h"
#include "spreadsheet/xlsx/xlsx_messages.h"

namespace lorvane::xlsx {

namespace msg = xlsx_messages;

namespace {

// Declared early because the cell and row elements hold a reference to it, while it holds the row
// element by value; their methods that use it are defined after the class.
class SheetReader;

// The attributes of a cell's formula. The object is reused from cell to cell, so its fields mean
// something only while the owning cell's hasF is true.
class FormulaElement : public TXMLElement {
 public:
  // Needed before each formula, since an absent attribute would otherwise keep the previous
  // formula's value. The raw path calls it directly because it does not go through
  // AssignAttributes.
  void reset() {
    kind = kFormulaNormal;
    ref.clear();
    r1.clear();
    r2.clear();
    aca = ca = bx = dt2D = dtr = del1 = del2 = false;
  }
  void AssignAttributes(TXMLTokenizer& tok) override {
    reset();
    std::string scratch;
    for (const XmlAttribute& a : tok.attributes()) {
      if (a.name.prefix.empty()) attribute(a.name.local, a.raw, scratch);
    }
  }
  // One unprefixed attribute, its value as written.
  void attribute(std::string_view local, std::string_view raw, std::string& scratch) {
    const std::string_view v = xmlAttributeUtf8(raw, scratch);
    if (local == "t") {
      // The position in this list is compared with the kFormula constants later, so the order must
      // match theirs.
      kind = enumValue(v, {"normal", "array", "dataTable", "shared"});
    } else if (local == "ref") {
      ref.assign(v);
    } else if (local == "aca") {
      aca = xmlBoolean(v);
    } else if (local == "ca") {
      ca = xmlBoolean(v);
    } else if (local == "bx") {
      bx = xmlBoolean(v);
    } else if (local == "dt2D") {
      dt2D = xmlBoolean(v);
    } else if (local == "dtr") {
      dtr = xmlBoolean(v);
    } else if (local == "del1") {
      del1 = xmlBoolean(v);
    } else if (local == "del2") {
      del2 = xmlBoolean(v);
    } else if (local == "r1") {
      r1 = utf8ToUtf16(v);
    } else if (local == "r2") {
      r2 = utf8ToUtf16(v);
    }
  }

  // The formula's own text is not read: only its cached result reaches the store.
  int kind = kFormulaNormal;
  std::string ref;
  std::u16string r1, r2;
  bool aca = false, ca = false, bx = false, dt2D = false, dtr = false, del1 = false, del2 = false;
};

class ValueElement : public TXMLElement {
 public:
  void AssignAttributes(TXMLTokenizer& tok) override {
    std::string scratch;
    std::string_view v = tok.textUtf8(scratch);
    text.assign(v.data(), v.size());
  }
  std::string text;  // UTF-8, references decoded
};

// One cell, reused for all cells of the sheet. It only collects data; the row element stores it
// once its children have been read.
class CellElement : public TXMLElement {
 public:
  explicit CellElement(SheetReader& reader) : reader_(reader) {}
  void AssignAttributes(TXMLTokenizer& tok) override;
  // AssignAttributes in steps, for the raw path: begin, each unprefixed attribute
  // as written, finish.
  void begin();
  void attribute(std::string_view local, std::string_view raw, std::string& scratch);
  void finish();
  TXMLElement* HandleElement(TXMLTokenizer& tok) override {
    const XmlName& n = tok.name();
    if (n.is("f")) {
      // The flag is set when the element is seen, so a formula without any attributes still
      // counts, as a normal one.
      hasF = true;
      return &f;
    }
    if (!n.local.empty() && n.local[0] == 'v') return &v;
    if (n.is("is")) {
      is.reset();
      return &is;
    }
    return nullptr;
  }

  bool hasRef = false;
  // Zero-based, and left over from the previous cell until a reference is parsed or finish fills
  // them in.
  int col = 0, row = 0;
  std::int32_t style = 0;
  int type = kTypeN;
  bool hasF = false;
  FormulaElement f;
  ValueElement v;
  RstElement is;

 private:
  SheetReader& reader_;
};

// The current row, reused for all rows. On the raw path one row element can run through many rows
// in succession, because readRawRowChange turns it into the next row in place.
class RowElement : public TXMLElement {
 public:
  explicit RowElement(SheetReader& reader) : reader_(reader), cell_(reader) { readsRaw_ = true; }
  void AssignAttributes(TXMLTokenizer& tok) override;
  TXMLElement* HandleElement(TXMLTokenizer& tok) override {
    if (tok.name().local.empty() || tok.name().local[0] != 'c') return nullptr;
    return &cell_;
  }
  // Runs after a cell's children are complete, which is why storing waits until here: value and
  // formula can come in either order.
  void afterChild(TXMLElement&) override;
  void readRaw(TXMLTokenizer& tok) override;
  void begin();
  void attribute(std::string_view local, std::string_view raw, std::string& scratch);
  void finish();

  // Zero-based: the row numbered 1 in the part has index 0.
  int index = 0;
  bool hasStyle = false;
  std::int32_t style = 0;
  TXLSRowHeader header;

 private:
  // One child found by the raw scan. The text is a view into the parser's bytes, so it is used
  // within the same readRawCell call and not kept.
  struct RawChild {
    char name;  // 'v' or 'f'
    RawTag tag;
    std::string_view text;
  };
  std::size_t readRawCell(const char* p, const char* end, const TXMLTokenizer& tok);
  std::size_t readRawRowChange(const char* p, const char* end, const TXMLTokenizer& tok);

  SheetReader& reader_;
  CellElement cell_;
  double height_ = 0;
  bool hasIndex_ = false;
  // Work space for the raw path, overwritten by each cell or row change. No value in it may be
  // relied on from one call to the next.
  RawTag rawTag_;
  PlainCellTag plainTag_;
  std::array<RawChild, kMaxRawChildren> rawChildren_;
  std::string scratch_;
};

// Both the worksheet element and the shared state of the sheet. Cells and rows report to it, and
// it alone writes to the store, which keeps style checks, counting and budget checks the same for
// both routes.
class SheetReader : public TXMLElement {
 public:
  SheetReader(TXLSCellStore& store, int cellFormatCount, const MemoryBudget& budget)
      : store_(store), cellFormatCount_(cellFormatCount), budget_(budget) {}

  // The worksheet element.
  TXMLElement* HandleElement(TXMLTokenizer& tok) override {
    if (tok.name().is("sheetData")) return &sheetData_;
    if (isOneOf(tok.name(), {"sheetPr",
                             "dimension",
                             "sheetViews",
                             "sheetFormatPr",
                             "cols",
                             "sheetCalcPr",
                             "sheetProtection",
                             "protectedRanges",
                             "scenarios",
                             "autoFilter",
                             "sortState",
                             "dataConsolidate",
                             "customSheetViews",
                             "mergeCells",
                             "phoneticPr",
                             "conditionalFormatting",
                             "dataValidations",
                             "hyperlinks",
                             "printOptions",
                             "pageMargins",
                             "pageSetup",
                             "headerFooter",
                             "rowBreaks",
                             "colBreaks",
                             "customProperties",
                             "cellWatches",
                             "ignoredErrors",
                             "smartTags",
                             "drawing",
                             "legacyDrawing",
                             "legacyDrawingHF",
                             "drawingHF",
                             "picture",
                             "oleObjects",
                             "controls",
                             "webPublishItems",
                             "tableParts",
                             "extLst"}))
      return &xmlSkipElement();
    return nullptr;
  }

  // Must run before the row's cells: it sets the row for cells without a reference and puts the
  // last column back to -1, so that the first such cell lands in column 0.
  void beginRow(int index) {
    currentRow_ = index;
    lastCol_ = -1;
    if (!areas_.empty()) areas_.passRow(index);
  }
  int currentRow() const { return currentRow_; }
  int nextCol() const { return lastCol_ + 1; }

  void checkStyle(std::int32_t style) const {
    // Style 0 passes whatever the count, and a negative count switches the check off. With a count
    // of 5, styles 1 to 4 pass, while 5 and -1 throw.
    if (style == 0 || cellFormatCount_ < 0) return;
    if (style < 0 || style >= cellFormatCount_) {
      throw EXLSReadError(formatMessage(msg::kListIndexOutOfBounds, style));
    }
  }

  void storeCell(CellElement& c);
  // A cell of type n or s with the value text v (no references in it) and no
  // formula, stored as storeCell would store it. False, with nothing done, when
  // the cell needs storeCell (it lies in an array or data-table area).
  bool storePlainValue(int col, int row, std::int32_t style, int type, std::string_view v);
  // The header is written after the row's cells, and rows is raised only here. RowElement::finish
  // depends on that count to number a row that has no number of its own.
  void endRow(RowElement& r) {
    if (r.hasStyle) checkStyle(r.style);
    store_.setRowHeader(r.index, r.header);
    ++rows;
    countWork();
  }

  std::int64_t cells = 0;
  std::int64_t rows = 0;

 private:
  class SheetData : public TXMLElement {
   public:
    explicit SheetData(SheetReader& reader) : reader_(reader), row_(reader) {}
    TXMLElement* HandleElement(TXMLTokenizer& tok) override {
      return tok.name().is("row") ? &row_ : nullptr;
    }
    // Ends only the last row when the raw path has moved this element through several; the earlier
    // ones were ended in readRawRowChange.
    void afterChild(TXMLElement&) override { reader_.endRow(row_); }

   private:
    SheetReader& reader_;
    RowElement row_;
  };

  // The steps every stored cell takes first; false for a cell outside the sheet,
  // which is not stored.
  bool beginCell(int col, int row, std::int32_t style);
  // A cell of type n or s from its value text (empty: a blank).
  void storeNumberOrShared(int col, int row, std::int32_t style, int type, std::string_view v);

  // A reference that does not parse registers no area. The formula cell itself is still stored,
  // and the cells around it are then treated as ordinary ones.
  void registerArea(const std::string& ref, int col, int row, bool dataTable) {
    Area area;
    if (parseArea(ref, area)) areas_.add(area, col, row, dataTable);
  }
  void cachedResult(TXLSFormulaHelper& h, const CellElement& c);

  // Every so many cells and rows, the store's size is held against the budget.
  void countWork() {
    // Cells and rows share one countdown, so 65000 cells and 536 rows together trigger a check. A
    // cell is counted before it is stored, so the size measured does not include it yet.
    if (--workUntilCheck_ == 0) {
      workUntilCheck_ = kWorkPerCheck;
      budget_.check(store_.sharedStrings(), store_.memoryUsed());
    }
  }
  static constexpr int kWorkPerCheck = 65536;

  TXLSCellStore& store_;
  int cellFormatCount_;
  // Held by reference, so the caller's budget must outlive the reader.
  const MemoryBudget& budget_;
  int workUntilCheck_ = kWorkPerCheck;
  int currentRow_ = 0;
  int lastCol_ = -1;
  // Areas registered by array and data-table formulas. While this is not empty, storePlainValue
  // declines every cell, because any of them might belong to an area.
  ArrayAreas areas_;
  SheetData sheetData_{*this};

  friend class CellElement;
  friend class RowElement;
};

// Clears what the previous cell left behind. The formula is not reset, since hasF guards it, and
// col and row are settled by finish.
void CellElement::begin() {
  hasF = false;
  v.text.clear();
  is.reset();
  style = 0;
  type = kTypeN;
  hasRef = false;
}

void CellElement::attribute(std::string_view local, std::string_view raw, std::string& scratch) {
  // The three attributes read here have one-letter names, so longer ones are dropped at once.
  if (local.size() != 1) return;
  switch (local[0]) {
    case 'r':
      // A reference that fails to parse leaves hasRef false, and finish then places the cell by
      // position.
      hasRef = parseCellRef(xmlAttributeUtf8(raw, scratch), col, row);
      break;
    case 's':
      style = xmlInteger(xmlAttributeUtf8(raw, scratch));
      break;
    case 't':
      // The list order must match the kType constants, which the result is compared with.
      type =
          enumValue(xmlAttributeUtf8(raw, scratch), {"b", "n", "d", "e", "s", "str", "inlineStr"});
      break;
    default:
      break;
  }
}

// Must follow the attributes. After a cell in column 2, one without a reference goes to column 3
// of the current row.
void CellElement::finish() {
  // Without a usable reference the cell follows the previous cell of its row.
  if (!hasRef) {
    col = reader_.nextCol();
    row = reader_.currentRow();
  }
}

void CellElement::AssignAttributes(TXMLTokenizer& tok) {
  begin();
  std::string scratch;
  for (const XmlAttribute& a : tok.attributes()) {
    if (a.name.prefix.empty()) attribute(a.name.local, a.raw, scratch);
  }
  finish();
}

void RowElement::begin() {
  header = TXLSCellStore::kDefaultRowHeader;
  hasStyle = false;
  style = 0;
  height_ = 0;
  hasIndex_ = false;
}

void RowElement::AssignAttributes(TXMLTokenizer& tok) {
  begin();
  std::string scratch;
  for (const XmlAttribute& a : tok.attributes()) {
    if (a.name.prefix.empty()) attribute(a.name.local, a.raw, scratch);
  }
  finish();
}

void RowElement::attribute(std::string_view local, std::string_view raw, std::string& scratch) {
  const std::string_view v = xmlAttributeUtf8(raw, scratch);
  if (local == "r") {
    std::int32_t r = 0;
    // The lower bound is tested before subtracting, so the smallest integer cannot overflow. A
    // number out of range is ignored, and finish numbers the row instead.
    if (parseXmlInteger(v, r) && r >= 1 && r - 1 <= kXLSMaxRow) {
      index = r - 1;
      hasIndex_ = true;
    }
  } else if (local == "s") {
    hasStyle = true;
    style = xmlInteger(v);
  } else if (local == "ht") {
    height_ = xmlDouble(v);
  } else if (local == "hidden") {
    // Each true flag adds its own bit to the default options; a false one leaves the default bits
    // as they are.
    if (xmlBoolean(v)) header.Options |= 1;
  } else if (local == "customHeight") {
    if (xmlBoolean(v)) header.Options |= 2;
  } else if (local == "collapsed") {
    if (xmlBoolean(v)) header.Options |= 4;
  } else if (local == "thickTop") {
    if (xmlBoolean(v)) header.Options |= 8;
  } else if (local == "thickBot") {
    if (xmlBoolean(v)) header.Options |= 16;
  } else if (local == "ph") {
    if (xmlBoolean(v)) header.Options |= 32;
  } else if (local == "outlineLevel") {
    // Clamped before narrowing to a byte: 9 becomes 7 and -1 becomes 0, where a bare cast would
    // turn 256 into 0.
    header.OutlineLevel = static_cast<std::uint8_t>(std::clamp(xmlInteger(v), 0, 7));
  }
}

void RowElement::finish() {
  const double height = height_;
  // A row without a usable number follows the previous one.
  if (!hasIndex_) index = std::min(reader_.currentRow() + (reader_.rows > 0 ? 1 : 0), kXLSMaxRow);
  // The header has 16 bits for the style, so a value outside 1 to 65535 is written as 0. The full
  // value stays in style, which endRow checks against the format count.
  header.Style = static_cast<std::uint16_t>(style > 0 && style <= 0xFFFF ? style : 0);
  double twips = std::round(height * 20);
  // Heights are kept in twentieths of the unit read: 15 becomes 300. A missing, zero or negative
  // height, or one that reaches 65535 after scaling, is written as 0xFFFF.
  header.Height = height > 0 && twips < 0xFFFF ? static_cast<std::uint16_t>(twips) : 0xFFFF;
  reader_.beginRow(index);
}

void RowElement::afterChild(TXMLElement&) {
  reader_.storeCell(cell_);
}

void RowElement::readRaw(TXMLTokenizer& tok) {
  // The byte after the opening bracket picks the route: c for a cell, a slash for the end of the
  // row. Returning 0 hands that spot back to the events.
  readRawChildren(tok, [&](const char* p, const char* end) -> std::size_t {
    if (p[1] == 'c') return readRawCell(p, end, tok);
    if (p[1] == '/') return readRawRowChange(p, end, tok);
    return 0;
  });
}

// One c element with v and f children, as the events would read it: the cell's
// attributes, each child in order (the last v and the last f count), then the
// cell is stored. Returns the bytes it took, 0 when the element is not of this
// form; nothing is changed then.
std::size_t RowElement::readRawCell(const char* p, const char* end, const TXMLTokenizer& tok) {
  if (!rawNameIs(p, end, "c")) return 0;
  // The compact reader is tried first, and the general tag reader takes over from the same
  // position if it declines. From here on, plain says which of the two tags holds the attributes.
  const char* q = readPlainCellTag(p + 2, end, plainTag_);
  const bool plain = q != nullptr;
  if (!plain) {
    q = readRawStartTag(p + 2, end, rawTag_);
    if (!q) return 0;
  }
  int children = 0;
  if (!(plain ? plainTag_.selfClosing : rawTag_.selfClosing)) {
    for (;;) {
      // The cell's own text and text between its children are not read.
      q = findByte(q, end, '<');
      // The comparisons below look at up to four bytes, as many as the cell's end tag has. If
      // fewer remain, the cell is given up before anything has changed.
      if (!q || end - q < 4) return 0;
      if (q[1] == '/') {
        if (q[2] != 'c' || q[3] != '>') return 0;
        q += 4;
        break;
      }
      if (children == kMaxRawChildren) return 0;
      RawChild& child = rawChildren_[static_cast<std::size_t>(children)];
      // The slots are reused, and a self-closing child never sets its text, so an earlier cell's
      // view has to be cleared.
      child.text = {};
      if (q[1] == 'v' && q[2] == '>') {
        child.name = 'v';
        // A bare v skips readRawStartTag, so the fields it would have set are filled in here;
        // selfClosing is read below.
        child.tag.attributeCount = 0;
        child.tag.selfClosing = false;
        q += 3;
      } else if (rawNameIs(q, end, "f")) {
        child.name = 'f';
        q = readRawStartTag(q + 2, end, child.tag);
        if (!q) return 0;
      } else {
        // Any other child, such as an inline string or a v with attributes, sends the whole cell
        // to the events.
        return 0;
      }
      ++children;
      if (child.tag.selfClosing) continue;
      // The child's text runs to its end tag; a CDATA section or a nested element
      // is left to the events.
      const char* lt = findByte(q, end, '<');
      if (!lt || end - lt < 4 || lt[1] != '/' || lt[2] != child.name || lt[3] != '>') return 0;
      child.text = {q, static_cast<std::size_t>(lt - q)};
      q = lt + 4;
    }
  }

  // The usual number or shared-string cell with one plain v child: stored
  // straight from the bytes, as storeCell would store it.
  if (plain && children == 1 && rawChildren_[0].name == 'v' &&
      (plainTag_.type == kTypeN || plainTag_.type == kTypeS)) {
    const std::string_view text = rawChildren_[0].text;
    // An ampersand means references that need decoding, which this shortcut does not do.
    if (!findByte(text.data(), text.data() + text.size(), '&')) {
      const int col = plainTag_.hasRef ? plainTag_.col : reader_.nextCol();
      const int row = plainTag_.hasRef ? plainTag_.row : reader_.currentRow();
      // False means an area is registered: nothing was counted or stored, and the full path below
      // takes the cell. True also covers a cell outside the sheet, whose bytes are consumed
      // although it is not stored.
      if (reader_.storePlainValue(col, row, plainTag_.style, plainTag_.type, text)) {
        return static_cast<std::size_t>(q - p);
      }
    }
  }

  std::string& scratch = scratch_;
  // From here the shared cell object is changed, so no path below may return 0; the events would
  // read the cell a second time.
  cell_.begin();
  if (plain) {
    cell_.hasRef = plainTag_.hasRef;
    cell_.col = plainTag_.col;
    cell_.row = plainTag_.row;
    cell_.style = plainTag_.style;
    cell_.type = plainTag_.type;
  } else {
    applyRawAttributes(tok, rawTag_, [&](std::string_view local, std::string_view raw) {
      cell_.attribute(local, raw, scratch);
    });
  }
  cell_.finish();
  // Document order matters: a later v overwrites the value and a later f resets the formula.
  for (int i = 0; i < children; ++i) {
    const RawChild& child = rawChildren_[static_cast<std::size_t>(i)];
    if (child.name == 'v') {
      std::string& value = cell_.v.text;
      if (!findByte(child.text.data(), child.text.data() + child.text.size(), '&')) {
        value.assign(child.text);
      } else {
        std::u16string decoded;
        // References are decoded into UTF-16 and then converted back, because the cell keeps its
        // value as UTF-8.
        appendXmlText(child.text, decoded);
        value = utf16ToUtf8(decoded);
      }
    } else {
      FormulaElement& f = cell_.f;
      cell_.hasF = true;
      f.reset();
      applyRawAttributes(tok, child.tag, [&](std::string_view local, std::string_view raw) {
        f.attribute(local, raw, scratch);
      });
    }
  }
  reader_.storeCell(cell_);
  return static_cast<std::size_t>(q - p);
}

// The end of this row and the start of the next, as the events would read them
// (the row ends, then the next row element takes its attributes). Returns the
// bytes it took, 0 when they are not of this form; nothing is changed then.
std::size_t RowElement::readRawRowChange(const char* p, const char* end, const TXMLTokenizer& tok) {
  // The end tag of a row that declared namespaces takes them back: the events'.
  if (end - p < 6 || std::memcmp(p, "</row>", 6) != 0 || tok.declaresNamespaces()) return 0;
  const char* q = findByte(p + 6, end, '<');
  if (!q || !rawNameIs(q, end, "row")) return 0;
  q = readRawStartTag(q + 4, end, rawTag_);
  // A self-closing row has no children for the raw loop to continue with, so the events take it.
  if (!q || rawTag_.selfClosing) return 0;

  // The order is fixed: endRow needs this row's index, style and header, which begin then clears,
  // and it raises the row count that finish uses to number the next row.
  reader_.endRow(*this);
  begin();
  std::string& scratch = scratch_;
  applyRawAttributes(tok, rawTag_, [&](std::string_view local, std::string_view raw) {
    attribute(local, raw, scratch);
  });
  finish();
  return static_cast<std::size_t>(q - p);
}

// Puts the value saved with the formula into the helper, in the form the cell type calls for. The
// caller has already cleared the helper and set its position; StoreFormula comes afterwards.
void SheetReader::cachedResult(TXLSFormulaHelper& h, const CellElement& c) {
  const std::string& v = c.v.text;
  switch (c.type) {
    case kTypeB:
      h.AsBoolean(xmlBoolean(v));
      break;
    case kTypeN:
      h.AsFloat(xmlDouble(v));
      break;
    case kTypeE:
      h.AsErrorStr(utf8ToUtf16(v));
      break;
    case kTypeStr:
      h.AsString(utf8ToUtf16(v));
      break;
    case kTypeD:
      throw EXLSReadError(msg::kDateCellsNotSupported, FailureKind::kUnsupported);
    // A text result written as a shared string or an inline string (some office
    // suites do this) is still the cell's text: refusing it would lose the whole
    // workbook over one cell. Without a value the result is empty text, as an empty
    // value of the other types gives their empty result (false, 0, empty text); it
    // names no string of the table.
    case kTypeS:
      if (v.empty()) {
        h.AsString(std::u16string());
      } else {
        // The value is an index into the shared strings, so they must be loaded before the sheet
        // is read.
        h.AsString(store_.sharedStrings().GetItemText(static_cast<int>(xmlInteger(v))));
      }
      break;
    case kTypeInlineStr:
      h.AsString(c.is.text());
      break;
    default:
      throw EXLSReadError(std::string(msg::kUnsupportedFormulaCellType) + std::to_string(c.type),
                          FailureKind::kUnsupported);
  }
}

bool SheetReader::beginCell(int col, int row, std::int32_t style) {
  if (col > kXLSMaxCol || row > kXLSMaxRow) return false;  // never outside the sheet
  // Set only for cells inside the sheet, so one that is refused does not shift where the next cell
  // without a reference goes.
  lastCol_ = col;
  checkStyle(style);
  ++cells;
  countWork();
  return true;
}

void SheetReader::storeNumberOrShared(int col, int row, std::int32_t style, int type,
                                      std::string_view v) {
  if (v.empty()) {
    // Covers both types: an empty shared-string value must not be read as an index.
    store_.StoreBlank(col, row, style);
  } else if (type == kTypeN) {
    store_.StoreFloat(col, row, style, xmlDouble(v));
  } else {
    // The value is passed on as an index into the shared strings: "7" refers to string 7, not to
    // the text 7.
    store_.StoreString(col, row, style, static_cast<int>(xmlInteger(v)));
  }
}

bool SheetReader::storePlainValue(int col, int row, std::int32_t style, int type,
                                  std::string_view v) {
  // Declines before beginCell runs, since storeCell calls it again and the cell would be counted
  // twice.
  if (!areas_.empty()) return false;
  if (beginCell(col, row, style)) storeNumberOrShared(col, row, style, type, v);
  return true;
}

// Decides what a finished cell becomes, in a fixed order: a formula first, then a member of a
// registered area, then a plain value. The order matters, since the cell that owns an array lies
// inside its own area and would otherwise be stored as its child.
void SheetReader::storeCell(CellElement& c) {
  const int col = c.col;
  const int row = c.row;
  if (!beginCell(col, row, c.style)) return;
  const bool hasV = !c.v.text.empty();
  const std::string& v = c.v.text;

  if (c.hasF) {
    const FormulaElement& f = c.f;
    TXLSFormulaHelper& h = store_.formulaHelper();
    // The helper is shared by all formulas of the store, so it is cleared first; the option bits
    // below are added to what it then holds.
    h.Clear();
    h.Col = col;
    h.Row = row;
    h.Style = c.style;
    switch (f.kind) {
      case kFormulaArray:
        // Registered while the owning cell is handled, so that later cells find it. With an array
        // over A1:A3 entered in A1, A2 and A3 are stored as children whose parent is column 0, row
        // 0.
        registerArea(f.ref, col, row, false);
        h.FormulaType = xcftArray;
        if (f.aca) h.Options += 1;
        break;
      case kFormulaDataTable:
        h.IsTABLE = true;
        registerArea(f.ref, col, row, true);
        h.FormulaType = xcftDataTable;
        // Each flag has its own bit: dt2D and dtr together add 12, and del1 and del2 add 1 and 2.
        if (f.dt2D) h.TableOptions += 4;
        if (f.dtr) h.TableOptions += 8;
        if (f.del1) h.TableOptions += 1;
        if (f.del2) h.TableOptions += 2;
        h.StrR1 = f.r1;
        h.StrR2 = f.r2;
        break;
      default:  // normal and shared formulas
        h.FormulaType = xcftNormal;
        break;
    }
    cachedResult(h, c);
    if (f.ca) h.Options += 4;
    if (f.bx) h.Options += 2;
    // Takes no arguments: the store works from the helper, so position, type, options and result
    // must all be set by now.
    store_.StoreFormula();
    return;
  }

  if (!areas_.empty()) {
    if (const ArrayAreas::Entry* area = areas_.find(col, row)) {
      TXLSFormulaHelper& h = store_.formulaHelper();
      h.Clear();
      h.Col = col;
      h.Row = row;
      h.Style = c.style;
      h.FormulaType = area->dataTable ? xcftDataTableChild : xcftArrayChild;
      h.ParentCol = area->masterCol;
      h.ParentRow = area->masterRow;
      cachedResult(h, c);
      store_.StoreFormula();
      return;
    }
  }

  switch (c.type) {
    case kTypeB:
      if (hasV) {
        store_.StoreBoolean(col, row, c.style, xmlBoolean(v));
      } else {
        store_.StoreBlank(col, row, c.style);
      }
      break;
    case kTypeN:
    case kTypeS:
      storeNumberOrShared(col, row, c.style, c.type, v);
      break;
    case kTypeD:
      if (!hasV) store_.StoreBlank(col, row, c.style);
      break;
    case kTypeE:
      if (hasV) {
        store_.StoreError(col, row, c.style, errorIndex(v));
      } else {
        store_.StoreBlank(col, row, c.style);
      }
      break;
    case kTypeStr:
      if (hasV) {
        // Here the text itself is stored, unlike a type s cell, which passes an index to the same
        // method name.
        store_.StoreString(col, row, c.style, std::u16string_view(utf8ToUtf16(v)));
      } else {
        store_.StoreBlank(col, row, c.style);
      }
      break;
    case kTypeInlineStr:
      if (!hasV) store_.StoreString(col, row, c.style, std::u16string_view(c.is.text()));
      break;
  }
}

// Every child is skipped with its contents, so a chart sheet adds no cells.
class ChartSheetElement : public TXMLElement {
 public:
  TXMLElement* HandleElement(TXMLTokenizer&) override { return &xmlSkipElement(); }
};

}  // namespace

// The reader lives for this one part, so row position, areas and counters start afresh for each
// sheet. If parsing throws, no counts are returned, but cells already stored remain in the store.
WorksheetCounts readWorksheetPart(InputStream& part, TXLSCellStore& store, int cellFormatCount,
                                  const MemoryBudget& budget) {
  SheetReader reader(store, cellFormatCount, budget);
  PartRoot root("worksheet", reader);
  parsePart(part, root);
  return {reader.cells, reader.rows};
}

void readChartSheetPart(InputStream& part) {
  ChartSheetElement chartSheet;
  PartRoot root("chartsheet", chartSheet);
  parsePart(part, root);
}

}  // namespace lorvane::xlsx
