#include "isolation/reader_kinds.h"

#include "matchers/excel_matcher.h"
#include "matchers/office_matcher.h"
#include "matchers/pdf_matcher.h"
#include "matchers/shared_flags.h"

namespace lorvane {

bool runReaderInThisProcess(ReaderKind kind, const std::string& path, const std::u16string& texts) {
  switch (kind) {
    case ReaderKind::kPdf:
      return findinpdf(path, texts);
    case ReaderKind::kWordOrWps:
      return wordAvailableFlag.load() ? findinword(path, texts) : findinwps(path, texts);
    case ReaderKind::kWps:
      return findinwps(path, texts);
    case ReaderKind::kExcel:
      return findinexcel(path, texts);
  }
  return false;
}

}  // namespace lorvane
