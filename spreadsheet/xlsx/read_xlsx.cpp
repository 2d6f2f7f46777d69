#include "spreadsheet/xlsx/read_xlsx.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/text_codec.h"
#include "spreadsheet/messages.h"
#include "spreadsheet/read_error.h"
#include "spreadsheet/xlsx/array_areas.h"
#include "package/ascii_case.h"
#include "package/package_messages.h"
#include "spreadsheet/xlsx/xlsx_messages.h"
#include "package/xml_parser.h"

namespace lorvane {

namespace msg = xlsx_messages;

namespace {

constexpr std::string_view kMainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr int kMaxSheets = 65535;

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
int enumValue(std::string_view value, std::initializer_list<std::string_view> names) {
  int i = 0;
  for (std::string_view name : names) {
    if (asciiEqualNoCase(value, name)) return i;
    ++i;
  }
  return 0;
}

// "B3", "$B$3": column letters then row digits; false for anything else or a position
// outside the sheet.
bool parseCellRef(std::string_view ref, int& col, int& row) {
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

bool parseArea(std::string_view ref, Area& area) {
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
void trimText(std::u16string& text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] <= u' ') --end;
  std::size_t start = 0;
  while (start < end && text[start] <= u' ') ++start;
  if (start > 0 || end < text.size()) text = text.substr(start, end - start);
}

TXLSCellError errorIndex(std::string_view text) {
  std::u16string wide = utf8ToUtf16(text);
  for (int i = 1; i < kXLSCellErrorCount; ++i)
    if (XLSCellErrorNames[static_cast<std::size_t>(i)] == wide)
      return static_cast<TXLSCellError>(i);
  return errUnknown;
}

void configure(TXMLTokenizer& tok) {
  tok.setCanonicalPrefix(kMainNamespace, "");
  tok.setCanonicalPrefix(opc::kOfficeRelationshipsNamespace, "r");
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
bool isOneOf(const XmlName& name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (name.is(n)) return true;
  return false;
}

void parsePart(InputStream& stream, TXMLElement& root) {
  TXMLTokenizer tok(stream);
  configure(tok);
  TXMLParser::Parse(tok, root);
}

// The raw path: the usual shapes of rows, cells and shared strings are read
// straight from the tokenizer's bytes, without an event per tag. It recognises
// only tags that every reading agrees on (names without prefixes, attributes as
// name="value" without namespace declarations, no comments, CDATA or processing
// instructions inside the element, the whole element within the bytes at hand)
// and applies them through the same element objects the events use; anything
// else is left to the events.

constexpr std::size_t kRawWindow = 16384;
// An element that starts closer than this to the end of the bytes at hand is read
// after a refill rather than left to the events.
constexpr std::size_t kRawMargin = 2048;
constexpr int kMaxRawAttributes = 16;
constexpr int kMaxRawChildren = 4;

inline bool isXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

inline bool isRawNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c == ':';
}

// The first c in [p, end), or null. The distances here are mostly a few bytes:
// sixteen bytes compared at once, without the cost of a library call.
inline const char* findRawByte(const char* p, const char* end, char c) {
  // Markup mostly follows markup: the byte at hand is often the one wanted.
  if (p < end && *p == c) return p;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(c);
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted));
    if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
  }
#endif
  for (; p < end; ++p) {
    if (*p == c) return p;
  }
  return nullptr;
}

// A start tag as found in the raw bytes: its attributes, names and values as
// written.
struct RawTag {
  int attributeCount = 0;
  std::array<std::pair<std::string_view, std::string_view>, kMaxRawAttributes> attributes;
  bool selfClosing = false;
};

// Reads the rest of a start tag whose name ends at p (a white space, ">" or "/>"
// follows it): attributes name="value" or name='value', then ">" or "/>". Returns
// the position after the tag, or null for any other form, a namespace
// declaration, too many attributes or a tag that does not end before end.
const char* readRawStartTag(const char* p, const char* end, RawTag& tag) {
  tag.attributeCount = 0;
  for (;;) {
    while (p < end && isXmlSpace(*p)) ++p;
    if (p == end) return nullptr;
    if (*p == '>') {
      tag.selfClosing = false;
      return p + 1;
    }
    if (*p == '/') {
      if (p + 1 < end && p[1] == '>') {
        tag.selfClosing = true;
        return p + 2;
      }
      return nullptr;
    }
    const char* name = p;
    while (p < end && isRawNameChar(*p)) ++p;
    if (p == name || end - p < 2 || *p != '=' || (p[1] != '"' && p[1] != '\'')) return nullptr;
    const std::string_view written(name, static_cast<std::size_t>(p - name));
    if (written.starts_with("xmlns") && (written.size() == 5 || written[5] == ':')) return nullptr;
    const char* value = p + 2;
    const char* close = findRawByte(value, end, p[1]);
    if (!close || tag.attributeCount == kMaxRawAttributes) return nullptr;
    tag.attributes[tag.attributeCount++] = {written,
                                            {value, static_cast<std::size_t>(close - value)}};
    p = close + 1;
  }
}

// The c start tag as spreadsheet programs write it: each of r="A1" (capital
// letters, digits, inside the sheet), s="12" (up to 9 digits) and t="s" (a type
// name as the enumeration spells it) at most once, in any order, one space before
// each, then ">" or "/>". Values are those the attribute conversions give for
// these texts. Returns the position after the tag, null for anything else (the
// general form is read then).
struct PlainCellTag {
  bool hasRef = false;
  int col = 0, row = 0;
  std::int32_t style = 0;
  int type = kTypeN;
  bool selfClosing = false;
};

const char* readPlainCellTag(const char* p, const char* end, PlainCellTag& tag) {
  tag = PlainCellTag{};
  unsigned seen = 0;
  for (;;) {
    if (p == end) return nullptr;
    if (*p == '>') return p + 1;
    if (*p == '/') {
      if (end - p < 2 || p[1] != '>') return nullptr;
      tag.selfClosing = true;
      return p + 2;
    }
    if (*p != ' ' || end - p < 5 || p[2] != '=' || p[3] != '"') return nullptr;
    const char name = p[1];
    const char* v = p + 4;
    switch (name) {
      case 'r': {
        if (seen & 1) return nullptr;
        seen |= 1;
        int col = 0, row = 0, letters = 0, digits = 0;
        for (; v < end && *v >= 'A' && *v <= 'Z'; ++v, ++letters) col = col * 26 + (*v - 'A' + 1);
        for (; v < end && *v >= '0' && *v <= '9'; ++v, ++digits) row = row * 10 + (*v - '0');
        if (letters == 0 || letters > 3 || digits == 0 || digits > 7 || v == end || *v != '"')
          return nullptr;
        if (col - 1 > kXLSMaxCol || row < 1 || row - 1 > kXLSMaxRow) return nullptr;
        tag.hasRef = true;
        tag.col = col - 1;
        tag.row = row - 1;
        break;
      }
      case 's': {
        if (seen & 2) return nullptr;
        seen |= 2;
        std::int32_t style = 0;
        int digits = 0;
        for (; v < end && *v >= '0' && *v <= '9'; ++v, ++digits) style = style * 10 + (*v - '0');
        if (digits == 0 || digits > 9 || v == end || *v != '"') return nullptr;
        tag.style = style;
        break;
      }
      case 't': {
        if (seen & 4) return nullptr;
        seen |= 4;
        const char* close = findRawByte(v, end, '"');
        if (!close) return nullptr;
        const std::string_view t(v, static_cast<std::size_t>(close - v));
        if (t == "s") {
          tag.type = kTypeS;
        } else if (t == "n") {
          tag.type = kTypeN;
        } else if (t == "str") {
          tag.type = kTypeStr;
        } else if (t == "b") {
          tag.type = kTypeB;
        } else if (t == "e") {
          tag.type = kTypeE;
        } else {
          return nullptr;
        }
        v = close;
        break;
      }
      default:
        return nullptr;
    }
    p = v + 1;
  }
}

// True when a raw tag's name starts at p + 1 with this name and ends right after.
bool rawNameIs(const char* p, const char* end, std::string_view name) {
  const std::size_t n = name.size();
  if (static_cast<std::size_t>(end - p) < n + 2 || std::memcmp(p + 1, name.data(), n) != 0)
    return false;
  const char c = p[1 + n];
  return isXmlSpace(c) || c == '>' || c == '/';
}

// Hands each attribute of a raw tag that reads without a prefix (as the tokenizer
// names attributes) to apply(local name, raw value).
template <typename Apply>
void applyRawAttributes(const TXMLTokenizer& tok, const RawTag& tag, Apply apply) {
  for (int i = 0; i < tag.attributeCount; ++i) {
    const auto& [written, raw] = tag.attributes[static_cast<std::size_t>(i)];
    const std::size_t colon = written.rfind(':');
    if (colon == std::string_view::npos) {
      apply(written, raw);
    } else if (tok.readPrefix(written.substr(0, colon)).empty()) {
      apply(written.substr(colon + 1), raw);
    }
  }
}

// Runs readOne(p, end) on each element start or end tag in the tokenizer's raw
// bytes while it takes them (it returns the bytes it took, 0 to leave that tag
// and the rest to the events). Text between them is mixed content, skipped as the
// events skip it. Needs depth for two more levels below the current element.
template <typename ReadOne>
void readRawChildren(TXMLTokenizer& tok, ReadOne readOne) {
  if (!tok.defaultPrefix().empty() || tok.depth() + 2 > TXMLTokenizer::kMaxDepth) return;
  for (;;) {
    const std::string_view bytes = tok.rawPending(kRawWindow);
    if (bytes.empty()) return;
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    const char* p = begin;
    bool stuck = false;
    for (;;) {
      const char* lt = findRawByte(p, end, '<');
      const std::size_t used = lt && end - lt >= 2 ? readOne(lt, end) : 0;
      if (used == 0) {
        stuck = true;
        break;
      }
      p = lt + used;
      if (!tok.rawAtEnd() && static_cast<std::size_t>(end - p) < kRawMargin) break;
    }
    if (p != begin) tok.rawSkip(static_cast<std::size_t>(p - begin));
    if (stuck || p == begin) return;
  }
}

// ---- Rich and plain strings (si, is) ----

class TextElement : public TXMLElement {
 public:
  explicit TextElement(bool trimmed) : trimmed_(trimmed) {}
  void AssignAttributes(TXMLTokenizer& tok) override {
    text.clear();
    tok.appendText(text);
    if (trimmed_ && !tok.findAttribute("xml:space")) trimText(text);
  }
  std::u16string text;

 private:
  bool trimmed_;
};

class RunElement : public TXMLElement {
 public:
  class Properties : public TXMLElement {
   public:
    explicit Properties(RunElement& run) : run_(run) {}
    void AssignAttributes(TXMLTokenizer&) override { run_.hasProperties = true; }
    TXMLElement* HandleElement(TXMLTokenizer&) override { return &xmlSkipElement(); }

   private:
    RunElement& run_;
  };

  void reset() {
    t.text.clear();
    hasProperties = false;
  }
  TXMLElement* HandleElement(TXMLTokenizer& tok) override {
    if (tok.name().is("t")) return &t;
    if (tok.name().is("rPr")) return &properties_;
    return nullptr;
  }

  TextElement t{false};
  bool hasProperties = false;

 private:
  Properties properties_{*this};
};

class RstElement : public TXMLElement {
 public:
  void reset() {
    t_.text.clear();
    runText_.clear();
    runs_.clear();
    runCount_ = 0;
  }
  TXMLElement* HandleElement(TXMLTokenizer& tok) override {
    const XmlName& n = tok.name();
    if (n.is("t")) return &t_;
    if (n.is("r")) {
      run_.reset();
      return &run_;
    }
    if (n.is("rPh") || n.is("phoneticPr")) return &xmlSkipElement();
    return nullptr;
  }
  void AfterChild(TXMLElement& child) override {
    if (&child != &run_) return;
    // The first run without properties starts the string without a font run.
    if (runCount_ > 0 || run_.hasProperties) {
      runs_.push_back({static_cast<int>(runText_.size()), run_.hasProperties ? 0 : -1});
    }
    runText_ += run_.t.text;
    ++runCount_;
  }

  bool rich() const { return runCount_ > 0; }
  const std::u16string& text() const { return rich() ? runText_ : t_.text; }
  const std::vector<TXLSFontRun>& runs() const { return runs_; }

 private:
  TextElement t_{true};
  RunElement run_;
  std::u16string runText_;
  std::vector<TXLSFontRun> runs_;
  int runCount_ = 0;
};

using MemoryBudget = TXLSReadXLSX::MemoryBudget;

class SstElement : public TXMLElement {
 public:
  SstElement(TXLSSharedStrings& sst, const MemoryBudget& budget) : sst_(sst), budget_(budget) {
    readsRaw_ = true;
  }
  // si elements holding one t, read as the events read them: the t text,
  // trimmed unless t carries xml:space, becomes the next string.
  void ReadRaw(TXMLTokenizer& tok) override {
    // xml:space is told by its written name only while "xml" reads as written.
    const bool xmlPrefixAsWritten = tok.readPrefix("xml") == "xml";
    readRawChildren(tok, [&](const char* p, const char* end) -> std::size_t {
      constexpr std::string_view kPlain = "<si><t>";
      constexpr std::string_view kPreserved = "<si><t xml:space=\"preserve\">";
      const std::string_view at(p, static_cast<std::size_t>(end - p));
      bool trimmed = true;
      std::size_t from;
      if (at.starts_with(kPlain)) {
        from = kPlain.size();
      } else if (xmlPrefixAsWritten && at.starts_with(kPreserved)) {
        from = kPreserved.size();
        trimmed = false;
      } else {
        return 0;
      }
      const std::size_t lt = at.find('<', from);
      constexpr std::string_view kClose = "</t></si>";
      if (lt == std::string_view::npos || at.compare(lt, kClose.size(), kClose) != 0) return 0;
      text_.clear();
      appendXmlText(at.substr(from, lt - from), text_);
      if (trimmed) trimText(text_);
      sst_.FileAddString(text_);
      budget_.check(sst_, 0);
      return lt + kClose.size();
    });
  }
  TXMLElement* HandleElement(TXMLTokenizer& tok) override {
    if (!tok.name().is("si")) return nullptr;
    si_.reset();
    return &si_;
  }
  void AfterChild(TXMLElement&) override {
    if (si_.rich()) {
      sst_.AddFormattedString(si_.text(), si_.runs());
    } else {
      sst_.FileAddString(si_.text());
    }
    budget_.check(sst_, 0);
  }

 private:
  TXLSSharedStrings& sst_;
  const MemoryBudget& budget_;
  RstElement si_;
  std::u16string text_;
};

// ---- Styles: the number of cell formats ----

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
    if (isOneOf(tok.name(), {"numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellStyles",
                             "dxfs", "tableStyles", "colors", "extLst"}))
      return &xmlSkipElement();
    return nullptr;
  }
  int count = 0;

 private:
  CellXfs cellXfs_{count};
};

}  // namespace

// ---- Workbook: the sheet list ----

struct TXLSReadXLSX::SheetEntry {
  std::u16string name;
  std::int32_t sheetId = 0;
  TXLSSheetState state = xssVisible;
  std::string rId;
};

namespace {

class WorkbookElement : public TXMLElement {
 public:
  using Entry = TXLSReadXLSX::SheetEntry;
  explicit WorkbookElement(std::vector<Entry>& entries) : sheets_(entries) {}

  class Sheet : public TXMLElement {
   public:
    explicit Sheet(std::vector<Entry>& entries) : entries_(entries) {}
    void AssignAttributes(TXMLTokenizer& tok) override {
      const XmlAttribute* id = tok.findAttribute("r:id");
      if (!id || id->raw.empty()) return;  // a sheet without a part is left out
      if (entries_.size() >= kMaxSheets) {
        throw EXLSReadError(formatMessage("The workbook lists more than %d sheets", kMaxSheets));
      }
      Entry e;
      std::string scratch;
      e.rId = std::string(xmlAttributeUtf8(id->raw, scratch));
      if (const XmlAttribute* a = tok.findAttribute("name")) e.name = xmlAttributeValue(a->raw);
      if (const XmlAttribute* a = tok.findAttribute("sheetId"))
        e.sheetId = xmlInteger(xmlAttributeUtf8(a->raw, scratch));
      if (const XmlAttribute* a = tok.findAttribute("state")) {
        e.state = static_cast<TXLSSheetState>(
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

// ---- Worksheet: rows and cells, stored as they end ----

class SheetReader;

class FormulaElement : public TXMLElement {
 public:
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

class RowElement : public TXMLElement {
 public:
  explicit RowElement(SheetReader& reader) : reader_(reader), cell_(reader) { readsRaw_ = true; }
  void AssignAttributes(TXMLTokenizer& tok) override;
  TXMLElement* HandleElement(TXMLTokenizer& tok) override {
    if (tok.name().local.empty() || tok.name().local[0] != 'c') return nullptr;
    return &cell_;
  }
  void AfterChild(TXMLElement&) override;
  void ReadRaw(TXMLTokenizer& tok) override;
  void begin();
  void attribute(std::string_view local, std::string_view raw, std::string& scratch);
  void finish();

  int index = 0;
  bool hasStyle = false;
  std::int32_t style = 0;
  TXLSRowHeader header;

 private:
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
  RawTag rawTag_;
  PlainCellTag plainTag_;
  std::array<RawChild, kMaxRawChildren> rawChildren_;
  std::string scratch_;
};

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

  void beginRow(int index) {
    currentRow_ = index;
    lastCol_ = -1;
    if (!areas_.empty()) areas_.passRow(index);
  }
  int currentRow() const { return currentRow_; }
  int nextCol() const { return lastCol_ + 1; }

  void checkStyle(std::int32_t style) const {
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
  void endRow(RowElement& r) {
    if (r.hasStyle) checkStyle(r.style);
    store_.SetRowHeader(r.index, r.header);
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
    void AfterChild(TXMLElement&) override { reader_.endRow(row_); }

   private:
    SheetReader& reader_;
    RowElement row_;
  };

  // The steps every stored cell takes first; false for a cell outside the sheet,
  // which is not stored.
  bool beginCell(int col, int row, std::int32_t style);
  // A cell of type n or s from its value text (empty: a blank).
  void storeNumberOrShared(int col, int row, std::int32_t style, int type, std::string_view v);

  void registerArea(const std::string& ref, int col, int row, bool dataTable) {
    Area area;
    if (parseArea(ref, area)) areas_.add(area, col, row, dataTable);
  }
  void cachedResult(TXLSFormulaHelper& h, const CellElement& c);

  // Every so many cells and rows, the store's size is held against the budget.
  void countWork() {
    if (--workUntilCheck_ == 0) {
      workUntilCheck_ = kWorkPerCheck;
      budget_.check(store_.SharedStrings(), store_.MemoryUsed());
    }
  }
  static constexpr int kWorkPerCheck = 65536;

  TXLSCellStore& store_;
  int cellFormatCount_;
  const MemoryBudget& budget_;
  int workUntilCheck_ = kWorkPerCheck;
  int currentRow_ = 0;
  int lastCol_ = -1;
  ArrayAreas areas_;
  SheetData sheetData_{*this};

  friend class CellElement;
  friend class RowElement;
};

void CellElement::begin() {
  hasF = false;
  v.text.clear();
  is.reset();
  style = 0;
  type = kTypeN;
  hasRef = false;
}

void CellElement::attribute(std::string_view local, std::string_view raw, std::string& scratch) {
  if (local.size() != 1) return;
  switch (local[0]) {
    case 'r':
      hasRef = parseCellRef(xmlAttributeUtf8(raw, scratch), col, row);
      break;
    case 's':
      style = xmlInteger(xmlAttributeUtf8(raw, scratch));
      break;
    case 't':
      type =
          enumValue(xmlAttributeUtf8(raw, scratch), {"b", "n", "d", "e", "s", "str", "inlineStr"});
      break;
    default:
      break;
  }
}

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
    header.OutlineLevel = static_cast<std::uint8_t>(std::clamp(xmlInteger(v), 0, 7));
  }
}

void RowElement::finish() {
  const double height = height_;
  // A row without a usable number follows the previous one.
  if (!hasIndex_) index = std::min(reader_.currentRow() + (reader_.rows > 0 ? 1 : 0), kXLSMaxRow);
  header.Style = static_cast<std::uint16_t>(style > 0 && style <= 0xFFFF ? style : 0);
  double twips = std::round(height * 20);
  header.Height = height > 0 && twips < 0xFFFF ? static_cast<std::uint16_t>(twips) : 0xFFFF;
  reader_.beginRow(index);
}

void RowElement::AfterChild(TXMLElement&) {
  reader_.storeCell(cell_);
}

void RowElement::ReadRaw(TXMLTokenizer& tok) {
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
      q = findRawByte(q, end, '<');
      if (!q || end - q < 4) return 0;
      if (q[1] == '/') {
        if (q[2] != 'c' || q[3] != '>') return 0;
        q += 4;
        break;
      }
      if (children == kMaxRawChildren) return 0;
      RawChild& child = rawChildren_[static_cast<std::size_t>(children)];
      child.text = {};
      if (q[1] == 'v' && q[2] == '>') {
        child.name = 'v';
        child.tag.attributeCount = 0;
        child.tag.selfClosing = false;
        q += 3;
      } else if (rawNameIs(q, end, "f")) {
        child.name = 'f';
        q = readRawStartTag(q + 2, end, child.tag);
        if (!q) return 0;
      } else {
        return 0;
      }
      ++children;
      if (child.tag.selfClosing) continue;
      // The child's text runs to its end tag; a CDATA section or a nested element
      // is left to the events.
      const char* lt = findRawByte(q, end, '<');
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
    if (!findRawByte(text.data(), text.data() + text.size(), '&')) {
      const int col = plainTag_.hasRef ? plainTag_.col : reader_.nextCol();
      const int row = plainTag_.hasRef ? plainTag_.row : reader_.currentRow();
      if (reader_.storePlainValue(col, row, plainTag_.style, plainTag_.type, text)) {
        return static_cast<std::size_t>(q - p);
      }
    }
  }

  std::string& scratch = scratch_;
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
  for (int i = 0; i < children; ++i) {
    const RawChild& child = rawChildren_[static_cast<std::size_t>(i)];
    if (child.name == 'v') {
      std::string& value = cell_.v.text;
      if (!findRawByte(child.text.data(), child.text.data() + child.text.size(), '&')) {
        value.assign(child.text);
      } else {
        std::u16string decoded;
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
  const char* q = findRawByte(p + 6, end, '<');
  if (!q || !rawNameIs(q, end, "row")) return 0;
  q = readRawStartTag(q + 4, end, rawTag_);
  if (!q || rawTag_.selfClosing) return 0;

  reader_.endRow(*this);
  begin();
  std::string& scratch = scratch_;
  applyRawAttributes(tok, rawTag_, [&](std::string_view local, std::string_view raw) {
    attribute(local, raw, scratch);
  });
  finish();
  return static_cast<std::size_t>(q - p);
}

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
      throw EXLSReadError(msg::kDateCellsNotSupported);
    // A text result written as a shared string or an inline string (some office
    // suites do this) is still the cell's text: refusing it would lose the whole
    // workbook over one cell. Without a value the result is empty text, as an empty
    // value of the other types gives their empty result (false, 0, empty text); it
    // names no string of the table.
    case kTypeS:
      if (v.empty()) {
        h.AsString(std::u16string());
      } else {
        h.AsString(store_.SharedStrings().GetItemText(static_cast<int>(xmlInteger(v))));
      }
      break;
    case kTypeInlineStr:
      h.AsString(c.is.text());
      break;
    default:
      throw EXLSReadError(std::string(msg::kUnsupportedFormulaCellType) + std::to_string(c.type));
  }
}

bool SheetReader::beginCell(int col, int row, std::int32_t style) {
  if (col > kXLSMaxCol || row > kXLSMaxRow) return false;  // never outside the sheet
  lastCol_ = col;
  checkStyle(style);
  ++cells;
  countWork();
  return true;
}

void SheetReader::storeNumberOrShared(int col, int row, std::int32_t style, int type,
                                      std::string_view v) {
  if (v.empty()) {
    store_.StoreBlank(col, row, style);
  } else if (type == kTypeN) {
    store_.StoreFloat(col, row, style, xmlDouble(v));
  } else {
    store_.StoreString(col, row, style, static_cast<int>(xmlInteger(v)));
  }
}

bool SheetReader::storePlainValue(int col, int row, std::int32_t style, int type,
                                  std::string_view v) {
  if (!areas_.empty()) return false;
  if (beginCell(col, row, style)) storeNumberOrShared(col, row, style, type, v);
  return true;
}

void SheetReader::storeCell(CellElement& c) {
  const int col = c.col;
  const int row = c.row;
  if (!beginCell(col, row, c.style)) return;
  const bool hasV = !c.v.text.empty();
  const std::string& v = c.v.text;

  if (c.hasF) {
    const FormulaElement& f = c.f;
    TXLSFormulaHelper& h = store_.FormulaHelper();
    h.Clear();
    h.Col = col;
    h.Row = row;
    h.Style = c.style;
    switch (f.kind) {
      case kFormulaArray:
        registerArea(f.ref, col, row, false);
        h.FormulaType = xcftArray;
        if (f.aca) h.Options += 1;
        break;
      case kFormulaDataTable:
        h.IsTABLE = true;
        registerArea(f.ref, col, row, true);
        h.FormulaType = xcftDataTable;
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
    store_.StoreFormula();
    return;
  }

  if (!areas_.empty()) {
    if (const ArrayAreas::Entry* area = areas_.find(col, row)) {
      TXLSFormulaHelper& h = store_.FormulaHelper();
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

class ChartSheetElement : public TXMLElement {
 public:
  TXMLElement* HandleElement(TXMLTokenizer&) override { return &xmlSkipElement(); }
};

}  // namespace

void TXLSReadXLSX::LoadFromSource(std::shared_ptr<const RandomAccessSource> source) {
  FCellCount = 0;
  FRowCount = 0;
  FCellFormatCount = -1;
  struct Closer {
    TOPC_XLSX& package;
    ~Closer() { package.Close(); }
  } closer{FPackage};

  FBudget = MemoryBudget{};
  FBudget.limit = FMemoryLimitSet
                      ? FMemoryLimitSet
                      : std::max(kMinMemoryLimit, kMemoryRatio * std::min<std::uint64_t>(
                                                                     source->size(), 1ull << 40));
  FPackage.OpenRead(std::move(source));
  readStyles();
  readSharedStrings();
  std::vector<SheetEntry> entries;
  readWorkbook(entries);

  std::vector<TXLSDataWorksheet*> sheets;
  sheets.reserve(entries.size());
  for (const SheetEntry& e : entries) {
    TXLSDataWorksheet& sheet = FManager.FWorksheets.Add();
    sheet.FName = e.name;
    sheet.FState = e.state;
    sheet.FRId = utf8ToUtf16(e.rId);
    sheets.push_back(&sheet);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (FPackage.SheetIsChartSheet(entries[i].rId)) {
      sheets[i]->FIsChartSheet = true;
      readChartSheet(*sheets[i], entries[i]);
    } else {
      readWorksheet(*sheets[i], entries[i]);
    }
  }
}

void TXLSReadXLSX::MemoryBudget::check(const TXLSSharedStrings& sst, std::uint64_t current) const {
  if (sst.HeapBytes() + finishedSheets + current > limit) {
    throw EXLSReadError(formatMessage(msg::kWorkbookTooLarge, static_cast<long long>(limit >> 20)));
  }
}

void TXLSReadXLSX::readStyles() {
  auto stream = FPackage.ReadStyles();
  if (!stream) return;
  StyleSheetElement styleSheet;
  PartRoot root("styleSheet", styleSheet);
  parsePart(*stream, root);
  FCellFormatCount = styleSheet.count;
}

void TXLSReadXLSX::readSharedStrings() {
  auto stream = FPackage.ReadSST();
  if (!stream) return;
  SstElement sst(FManager.FSST, FBudget);
  PartRoot root("sst", sst);
  parsePart(*stream, root);
}

void TXLSReadXLSX::readWorkbook(std::vector<SheetEntry>& entries) {
  auto stream = FPackage.ReadWorkbook();
  if (!stream) return;
  WorkbookElement workbook(entries);
  PartRoot root("workbook", workbook);
  parsePart(*stream, root);
}

// A part that several sheets name is read for the first of them; the others stay
// empty (their cells would be the same).
void TXLSReadXLSX::readWorksheet(TXLSDataWorksheet& sheet, const SheetEntry& entry) {
  auto stream = FPackage.OpenAndReadSheet(entry.rId);
  if (!stream) return;
  SheetReader reader(sheet.FCells, FCellFormatCount, FBudget);
  PartRoot root("worksheet", reader);
  parsePart(*stream, root);
  sheet.FCells.Trim();  // the sheet is complete: no spare room left behind
  FBudget.finishedSheets += sheet.FCells.MemoryUsed();
  FCellCount += reader.cells;
  FRowCount += reader.rows;
  FPackage.CloseSheet();
}

void TXLSReadXLSX::readChartSheet(TXLSDataWorksheet&, const SheetEntry& entry) {
  auto stream = FPackage.OpenAndReadChartSheet(entry.rId);
  if (!stream) return;
  ChartSheetElement chartSheet;
  PartRoot root("chartsheet", chartSheet);
  parsePart(*stream, root);
  FPackage.CloseSheet();
}

}  // namespace lorvane
