// What the readers of the parts of a workbook package share: the SpreadsheetML
// namespace and enumerations, cell references, the document element of a part, and
// the memory budget of the workbook model.
//
// The functions have internal linkage, so that each part reader inlines them as it
// did when they lived in one file.
//
// Threading: everything here belongs to the loading thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "package/ascii_case.h"
#include "package/opc_container.h"
#include "package/package_messages.h"
#include "package/xml_parser.h"
#include "platform/text_codec.h"
#include "spreadsheet/cell_types.h"
#include "spreadsheet/messages.h"
#include "spreadsheet/read_error.h"
#include "spreadsheet/shared_strings.h"
#include "spreadsheet/xlsx/array_areas.h"
#include "spreadsheet/xlsx/xlsx_messages.h"

namespace lorvane::xlsx {

inline constexpr std::string_view kMainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// The Strict form of the format names the same elements in a namespace of its own.
inline constexpr std::string_view kStrictMainNamespace =
    "http://purl.oclc.org/ooxml/spreadsheetml/main";

// Cell types in the order of their enumeration; an unknown value is the first (b).
enum CellType {
  kTypeB = 0,
  kTypeN = 1,
  kTypeD = 2,
  kTypeE = 3,
  kTypeS = 4,
  kTypeStr = 5,
  kTypeInlineStr = 6
};
enum FormulaKind {
  kFormulaNormal = 0,
  kFormulaArray = 1,
  kFormulaDataTable = 2,
  kFormulaShared = 3
};

// An enumeration value by name, without regard to case; the first member when the
// value is not in the list.
static inline int enumValue(std::string_view value, std::initializer_list<std::string_view> names) {
  int i = 0;
  for (std::string_view name : names) {
    if (asciiEqualNoCase(value, name)) return i;
    ++i;
  }
  return 0;
}

// "B3", "$B$3": column letters then row digits; false for anything else or a position
// outside the sheet.
static inline bool parseCellRef(std::string_view ref, int& col, int& row) {
  std::size_t i = 0;
  if (i < ref.size() && ref[i] == '$') ++i;
  int c = 0;
  std::size_t letters = 0;
  while (i < ref.size()) {
    char ch = asciiLowerChar(ref[i]);
    if (ch < 'a' || ch > 'z') break;
    c = c * 26 + (ch - 'a' + 1);
    if (++letters > 3) return false;
    ++i;
  }
  if (letters == 0) return false;
  if (i < ref.size() && ref[i] == '$') ++i;
  int r = 0;
  std::size_t digits = 0;
  while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9') {
    r = r * 10 + (ref[i] - '0');
    if (++digits > 7) return false;
    ++i;
  }
  if (digits == 0 || i != ref.size()) return false;
  if (c - 1 > kXLSMaxCol || r < 1 || r - 1 > kXLSMaxRow) return false;
  col = c - 1;
  row = r - 1;
  return true;
}

using Area = ArrayAreas::Area;

static inline bool parseArea(std::string_view ref, Area& area) {
  std::size_t colon = ref.find(':');
  int c1, r1, c2, r2;
  if (!parseCellRef(ref.substr(0, colon), c1, r1)) return false;
  if (colon == std::string_view::npos) {
    c2 = c1;
    r2 = r1;
  } else if (!parseCellRef(ref.substr(colon + 1), c2, r2)) {
    return false;
  }
  area = {std::min(r1, r2), std::max(r1, r2), std::min(c1, c2), std::max(c1, c2)};
  return true;
}

// Leading and trailing control characters and spaces (everything up to U+0020).
static inline void trimText(std::u16string& text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] <= u' ') --end;
  std::size_t start = 0;
  while (start < end && text[start] <= u' ') ++start;
  if (start > 0 || end < text.size()) text = text.substr(start, end - start);
}

static inline TXLSCellError errorIndex(std::string_view text) {
  std::u16string wide = utf8ToUtf16(text);
  for (int i = 1; i < kXLSCellErrorCount; ++i)
    if (XLSCellErrorNames[static_cast<std::size_t>(i)] == wide)
      return static_cast<TXLSCellError>(i);
  return errUnknown;
}

static inline void configure(TXMLTokenizer& tok) {
  tok.setCanonicalPrefix(kMainNamespace, "");
  tok.setCanonicalPrefix(kStrictMainNamespace, "");
  tok.setCanonicalPrefix(opc::kOfficeRelationshipsNamespace, "r");
  tok.setCanonicalPrefix(opc::kStrictOfficeRelationshipsNamespace, "r");
}

// The document element of a part: the one element this part is read for, and the
// other document elements of the schema taken whole.
class PartRoot : public TXMLElement {
 public:
  PartRoot(std::string_view name, TXMLElement& element) : name_(name), element_(element) {}
  TXMLElement* HandleElement(TXMLTokenizer& tok) override {
    const XmlName& n = tok.name();
    if (n.is(name_)) return &element_;
    for (std::string_view other : {"sst", "table", "comments", "workbook", "worksheet",
                                   "styleSheet", "chartsheet", "dialogsheet"}) {
      if (n.is(other)) return &xmlSkipElement();
    }
    return nullptr;
  }

 private:
  std::string_view name_;
  TXMLElement& element_;
};

// Children of an element that the reader does not need: taken whole, so that their
// own children are not offered to the parent.
static inline bool isOneOf(const XmlName& name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (name.is(n)) return true;
  return false;
}

static inline void parsePart(InputStream& stream, TXMLElement& root) {
  TXMLTokenizer tok(stream);
  configure(tok);
  TXMLParser::parse(tok, root);
}

// What the workbook model may take, and what the sheets read completely take.
struct MemoryBudget {
  std::uint64_t limit = 0;
  std::uint64_t finishedSheets = 0;
  // EXLSReadError "Workbook too large: ..." when the shared strings, the sheets read
  // before and `current` more bytes (the store being filled) pass the limit.
  void check(const TXLSSharedStrings& sst, std::uint64_t current) const {
    if (sst.heapBytes() + finishedSheets + current > limit) {
      throw EXLSReadError(
          formatMessage(xlsx_messages::kWorkbookTooLarge, static_cast<long long>(limit >> 20)),
          FailureKind::kTooLarge);
    }
  }
};

}  // namespace lorvane::xlsx
