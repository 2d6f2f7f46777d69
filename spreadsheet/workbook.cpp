#include "spreadsheet/workbook.h"

#include <algorithm>
#include <string>

#include "platform/locale_settings.h"
#include "spreadsheet/messages.h"
#include "spreadsheet/number_text.h"

namespace lorvane {
namespace {

// Only a to z are folded; every other unit is compared as it is.
inline char16_t foldAscii(char16_t c) {
  return (c >= u'a' && c <= u'z') ? c - 32 : c;
}

// 0-based position of the first occurrence of needle in text[from..], or -1.
// get(i) yields the i-th code unit of the text; fold says whether to upper-case it.
template <typename Get>
int findUnits(Get get, int length, int from, std::u16string_view needle, bool fold) {
  const int m = static_cast<int>(needle.size());
  if (m == 0 || from < 0) return -1;
  const char16_t first = needle[0];
  for (int i = from; i + m <= length; ++i) {
    char16_t c = get(i);
    if (fold) c = foldAscii(c);
    if (c != first) continue;
    int j = 1;
    for (; j < m; ++j) {
      char16_t d = get(i + j);
      if (fold) d = foldAscii(d);
      if (d != needle[static_cast<std::size_t>(j)]) break;
    }
    if (j == m) return i;
  }
  return -1;
}

int findInText(std::u16string_view text, int from, std::u16string_view needle, bool fold) {
  return findUnits([&](int i) { return text[static_cast<std::size_t>(i)]; },
                   static_cast<int>(text.size()), from, needle, fold);
}

int findInItem(const TXLSSharedStrings::ItemView& item, int from, std::u16string_view needle,
               bool fold) {
  if (item.is8Bit()) {
    // An 8-bit item holds only units below 256.
    for (char16_t c : needle) {
      if (c > 0xFF) return -1;
    }
    const std::uint8_t* chars = item.Chars;
    return findUnits([chars](int i) { return char16_t(chars[i]); }, item.Len, from, needle, fold);
  }
  return findUnits([&item](int i) { return item.at(i); }, item.Len, from, needle, fold);
}

// The first column in [from, to] of a run of whole numbers (codes 2 to 4) whose
// decimal text holds needle, or -1. Such a text is "-" and at most ten digits.
int findInIntegerRun(const CellRun& run, int from, int to, std::u16string_view needle) {
  if (needle.size() > 11) return -1;
  for (char16_t c : needle) {
    if (!((c >= u'0' && c <= u'9') || c == u'-')) return -1;
  }
  char16_t text[12];
  for (int col = from; col <= to; ++col) {
    const std::int64_t value =
        static_cast<std::int64_t>(TXLSCellStore::GetFloat(run.cell(col - run.firstCol)));
    std::uint64_t magnitude = static_cast<std::uint64_t>(value < 0 ? -value : value);
    int start = 12;
    do {
      text[--start] = static_cast<char16_t>(u'0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude);
    if (value < 0) text[--start] = u'-';
    if (findInText(std::u16string_view(text + start, static_cast<std::size_t>(12 - start)), 0,
                   needle, false) >= 0) {
      return col;
    }
  }
  return -1;
}

}  // namespace

// What one search text can match, worked out once per text and kept while the
// shared strings do not change: whether number texts can hold it at all, and
// for each shared string whether it holds it.
struct TXLSWorkbook::ScanState {
  std::u16string text;  // folded when caseInsensitive
  bool caseInsensitive = false;
  char16_t separator = u'.';
  const TXLSSharedStrings* sst = nullptr;
  std::uint64_t generation = ~std::uint64_t{0};
  bool numbersMayMatch = false;
  enum : std::uint8_t { kUnknown = 0, kAbsent = 1, kPresent = 2 };
  std::vector<std::uint8_t> itemVerdict;
  std::u16string scratch;

  void prepare(std::u16string_view folded, bool ci, const TXLSSharedStrings& strings) {
    const char16_t sep = decimalSeparator();
    if (folded != text || ci != caseInsensitive || sep != separator || &strings != sst ||
        strings.Generation() != generation) {
      text.assign(folded);
      caseInsensitive = ci;
      separator = sep;
      sst = &strings;
      generation = strings.Generation();
      itemVerdict.assign(static_cast<std::size_t>(strings.TotalCount()), kUnknown);
      // Every string is searched once, in table order: items lie in memory in
      // about that order, so this costs far less than meeting them in cell order,
      // and no more than reading the table did. Items the table would refuse stay
      // unknown, so that a cell naming one still raises its error.
      TXLSSharedStrings::ItemView item;
      for (int i = 0; i < strings.TotalCount(); ++i) {
        if (!strings.tryItem(i, item)) continue;
        itemVerdict[static_cast<std::size_t>(i)] =
            findInItem(item, 0, text, caseInsensitive) >= 0 ? kPresent : kAbsent;
      }
      // Number texts are made of digits, "-", the separator, "E", "NAN" and "INF"
      // (all upper case already).
      numbersMayMatch = !text.empty() && std::all_of(text.begin(), text.end(), [sep](char16_t c) {
        return (c >= u'0' && c <= u'9') || c == u'-' || c == sep || c == u'E' || c == u'N' ||
               c == u'A' || c == u'I' || c == u'F';
      });
    }
  }

  bool knownAbsent(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < itemVerdict.size() &&
           itemVerdict[static_cast<std::size_t>(index)] == kAbsent;
  }

  // 0-based position of the text in shared string index from unit `from`, or -1.
  int findInString(int index, int from) {
    if (from <= 0 && knownAbsent(index)) return -1;
    return findInItem(sst->Item(index), std::max(from, 0), text, caseInsensitive);
  }
};

TXLSWorkbook::ScanState& TXLSWorkbook::scanState() {
  if (!scanState_) scanState_ = std::make_unique<ScanState>();
  return *scanState_;
}

TXLSDataWorksheet& TXLSDataWorksheets::Add() {
  FItems.push_back(std::make_unique<TXLSDataWorksheet>(FSST));
  return *FItems.back();
}

void TXLSManager::setVersion(TExcelVersion version) {
  FVersion = version;
  FSST.setIsExcel97(version < xvExcel2007);
}

void TXLSManager::AfterRead() {
  updating_ = false;
  FSST.AfterRead();
}

void TXLSManager::Clear() {
  FWorksheets.Clear();
  FSST.Clear();
}

TXLSWorksheet::TXLSWorksheet(TXLSWorkbook& owner, TXLSDataWorksheet& dataSheet)
    : FOwner(owner), FDataSheet(dataSheet), FCells(dataSheet.FCells) {}

void TXLSWorksheet::BeginFindText() {
  CalcDimensions();
  FCurrFindPos = -1;
  FCurrFindCol = 0;
  FCurrFindRow = 0;
}

void TXLSWorksheet::CalcDimensions() {
  FCells.CalcDimensions();
  FDataSheet.setDimension(FCells.Dimension());
}

std::u16string TXLSWorksheet::GetAsString(int ACol, int ARow) const {
  TXLSCellItem cell;
  if (!FCells.FindCell(ACol, ARow, cell)) return {};
  return textOf(cell);
}

std::u16string TXLSWorksheet::textOf(const TXLSCellItem& cell) const {
  switch (TXLSCellStore::CellType(cell)) {
    case xctBoolean:
      return std::u16string(TXLSCellStore::GetBoolean(cell) ? StrTRUE : StrFALSE);
    case xctError:
      return std::u16string(XLSCellErrorNames[TXLSCellStore::GetError(cell)]);
    case xctString:
      return FCells.GetString(cell);
    case xctFloat:
      return numberText(TXLSCellStore::GetFloat(cell));
    case xctFloatFormula:
      return numberText(TXLSCellStore::GetFormulaValFloat(cell));
    case xctStringFormula:
      return TXLSCellStore::GetFormulaValString(cell);
    case xctBooleanFormula:
      return std::u16string(TXLSCellStore::GetFormulaValBoolean(cell) ? StrTRUE : StrFALSE);
    case xctErrorFormula:
      return std::u16string(XLSCellErrorNames[TXLSCellStore::GetFormulaValError(cell)]);
    default:
      return {};
  }
}

void TXLSWorksheet::ForEachCellText(
    const std::function<void(int ACol, int ARow, std::u16string_view AText)>& f) {
  CalcDimensions();
  const TXLSCellArea dim = Dimension();
  // Each cell's text made in one buffer (textOf's texts, without a string per cell: a
  // sheet may hold a million cells).
  const char16_t separator = decimalSeparator();
  std::u16string text;
  const auto appendText = [this, separator, &text](const TXLSCellItem& cell) {
    switch (TXLSCellStore::CellType(cell)) {
      case xctString: {
        const int index = TXLSCellStore::GetStringSST(cell);
        if (index < 0) break;
        const TXLSSharedStrings::ItemView item = FCells.sharedStrings().Item(index);
        text.resize(static_cast<std::size_t>(item.Len));
        for (int i = 0; i < item.Len; ++i) text[static_cast<std::size_t>(i)] = item.at(i);
        break;
      }
      case xctFloat:
        appendNumberText(TXLSCellStore::GetFloat(cell), separator, text);
        break;
      case xctFloatFormula:
        appendNumberText(TXLSCellStore::GetFormulaValFloat(cell), separator, text);
        break;
      default:
        text = textOf(cell);
        break;
    }
  };
  for (int row = FCells.nextRow(0); row >= 0 && row <= dim.Row2; row = FCells.nextRow(row + 1)) {
    RowRunReader reader;
    FCells.rowRuns(row, reader);
    CellRun run;
    while (reader.next(run)) {
      if (run.firstCol > dim.Col2) break;
      if (run.empty || TXLSCellStore::CellType({run.xlate, run.data}) == xctBlank) continue;
      const int end = std::min(run.firstCol + run.count - 1, dim.Col2);
      for (int col = std::max(run.firstCol, dim.Col1); col <= end; ++col) {
        text.clear();
        appendText(run.cell(col - run.firstCol));
        if (!text.empty()) f(col, row, text);
      }
    }
  }
}

// The scan visits what a walk over every position of the dimension rectangle
// would find (rows from the cursor to Row2; the cursor's row from the cursor's
// column, later rows from Col1; columns up to Col2), but it walks the stored rows
// and runs only, so its cost follows the cells, not the rectangle's area.
bool TXLSWorksheet::FindText(std::u16string_view AText, bool CaseInsensitive) {
  if (FCurrFindPos > 0) ++FCurrFindPos;
  const TXLSCellArea dim = Dimension();
  if (FCurrFindRow > dim.Row2) return false;

  std::u16string folded(AText);
  if (CaseInsensitive) {
    for (char16_t& c : folded) c = foldAscii(c);
  }
  TXLSWorkbook::ScanState& st = FOwner.scanState();
  st.prepare(folded, CaseInsensitive, FCells.sharedStrings());

  // Only the cell under the cursor continues from a position; every other cell
  // is searched from its start.
  const int resumeRow = FCurrFindRow;
  const int resumeCol = FCurrFindCol;
  const int resumePos = FCurrFindPos;

  // Tests one cell; sets the cursor and answers true on a match.
  auto testCell = [&](const TXLSCellItem& cell, int col, int row) -> bool {
    const int p = (row == resumeRow && col == resumeCol) ? resumePos : -1;
    const int from = p > 0 ? p - 1 : 0;
    int at = -1;
    switch (TXLSCellStore::CellType(cell)) {
      case xctBoolean:
        at = findInText(TXLSCellStore::GetBoolean(cell) ? StrTRUE : StrFALSE, from, st.text,
                        CaseInsensitive);
        break;
      case xctBooleanFormula:
        at = findInText(TXLSCellStore::GetFormulaValBoolean(cell) ? StrTRUE : StrFALSE, from,
                        st.text, CaseInsensitive);
        break;
      case xctError:
        at = findInText(XLSCellErrorNames[TXLSCellStore::GetError(cell)], from, st.text,
                        CaseInsensitive);
        break;
      case xctErrorFormula:
        at = findInText(XLSCellErrorNames[TXLSCellStore::GetFormulaValError(cell)], from, st.text,
                        CaseInsensitive);
        break;
      case xctString:
        at = st.findInString(TXLSCellStore::GetStringSST(cell), p > 0 ? from : -1);
        break;
      case xctFloat:
      case xctFloatFormula:
        if (st.numbersMayMatch) {
          st.scratch.clear();
          const double v = TXLSCellStore::CellType(cell) == xctFloat
                               ? TXLSCellStore::GetFloat(cell)
                               : TXLSCellStore::GetFormulaValFloat(cell);
          appendNumberText(v, st.separator, st.scratch);
          at = findInText(st.scratch, from, st.text, CaseInsensitive);
        }
        break;
      case xctStringFormula:
        at = findInText(TXLSCellStore::GetFormulaValString(cell), from, st.text, CaseInsensitive);
        break;
      default:
        break;
    }
    if (at < 0) return false;
    FCurrFindPos = at + 1;
    FCurrFindCol = col;
    FCurrFindRow = row;
    return true;
  };

  for (int row = FCells.nextRow(resumeRow); row >= 0 && row <= dim.Row2;
       row = FCells.nextRow(row + 1)) {
    const int firstCol = row == resumeRow ? resumeCol : dim.Col1;
    RowRunReader reader;
    FCells.rowRuns(row, reader);
    CellRun run;
    while (reader.next(run)) {
      if (run.firstCol > dim.Col2) break;
      const int end = std::min(run.firstCol + run.count - 1, dim.Col2);
      if (run.empty || end < firstCol) continue;
      const TXLSCellType kind = TXLSCellStore::CellType({run.xlate, run.data});
      // Whole runs that cannot hold the text: blanks, and numbers when the text
      // has a character no number text has.
      if (kind == xctBlank) continue;
      const bool resumesHere =
          row == resumeRow && resumePos > 0 && resumeCol >= run.firstCol && resumeCol <= end;
      if ((kind == xctFloat || kind == xctFloatFormula) && !st.numbersMayMatch && !resumesHere) {
        continue;
      }
      const int startCol = std::max(run.firstCol, firstCol);
      const std::uint8_t code = run.xlate & kXLateKindMask;
      if ((code == kXLateInt8 || code == kXLateInt16 || code == kXLateInt32) && !resumesHere) {
        // Whole numbers: their text is the integer, made here without the
        // general number formatting.
        const int at = findInIntegerRun(run, startCol, end, st.text);
        if (at >= 0) {
          if (testCell(run.cell(at - run.firstCol), at, row)) return true;
        }
        continue;
      }
      if (kind == xctString && !resumesHere) {
        // Shared strings: only those known to hold the text (or not yet known)
        // are looked at.
        for (int col = startCol; col <= end; ++col) {
          const TXLSCellItem cell = run.cell(col - run.firstCol);
          if (st.knownAbsent(TXLSCellStore::GetStringSST(cell))) continue;
          if (testCell(cell, col, row)) return true;
        }
        continue;
      }
      for (int col = startCol; col <= end; ++col) {
        if (testCell(run.cell(col - run.firstCol), col, row)) return true;
      }
    }
  }

  // Exhausted: where the rectangle walk leaves its cursor.
  FCurrFindPos = -1;
  FCurrFindCol = dim.Col1;
  FCurrFindRow = dim.Row2 + 1;
  return false;
}

TXLSWorkbook::TXLSWorkbook() = default;
TXLSWorkbook::~TXLSWorkbook() = default;

void TXLSWorkbook::BeginFindText() {
  for (auto& sheet : FItems) sheet->BeginFindText();
  FCurrFindSheet = 0;
}

bool TXLSWorkbook::FindText(std::u16string_view Text, bool CaseInsensitive) {
  while (FCurrFindSheet < Count()) {
    if (GetItems(FCurrFindSheet).FindText(Text, CaseInsensitive)) return true;
    ++FCurrFindSheet;
  }
  return false;
}

void TXLSWorkbook::AfterRead() {
  FItems.clear();
  for (int i = 0; i < FManager.FWorksheets.Count(); ++i) {
    FItems.push_back(std::make_unique<TXLSWorksheet>(*this, FManager.FWorksheets[i]));
  }
  FCurrFindSheet = 0;
}

void TXLSWorkbook::Clear(int ASheetCount) {
  FItems.clear();
  FManager.Clear();
  scanState_.reset();
  const int count = std::clamp(ASheetCount, 0, 255);
  for (int i = 0; i < count; ++i) {
    TXLSDataWorksheet& data = FManager.FWorksheets.Add();
    data.FName = u"Sheet";
    for (char c : std::to_string(i + 1)) data.FName.push_back(static_cast<char16_t>(c));
    FItems.push_back(std::make_unique<TXLSWorksheet>(*this, data));
  }
  FCurrFindSheet = 0;
}

}  // namespace lorvane
