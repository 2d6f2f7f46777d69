/*
 * Runs the one content matcher that answers for a reader kind, on the calling thread, and hands
 * its answer back unchanged; matchInHelper comes straight here in its in-process mode, holding the
 * exclusive reader mutex.
 */
#include "isolation/reader_kinds.h"

#include "matchers/excel_matcher.h"
#include "matchers/ofd_matcher.h"
#include "matchers/office_matcher.h"
#include "matchers/opendocument_matcher.h"
#include "matchers/pdf_matcher.h"
#include "matchers/rtf_matcher.h"
#include "matchers/shared_flags.h"
#include "matchers/slides_matcher.h"

namespace lorvane {

bool runReaderInThisProcess(ReaderKind kind, const std::string& path, const std::u16string& texts) {
  switch (kind) {
    case ReaderKind::kPdf:
      return findinpdf(path, texts);
    case ReaderKind::kWordOrWps:
      // The flag is read afresh for each file, so once it has been cleared, later files of this
      // kind take the same matcher as kWps.
      return wordAvailableFlag.load() ? findinword(path, texts) : findinwps(path, texts);
    case ReaderKind::kWps:
      return findinwps(path, texts);
    case ReaderKind::kExcel:
      return findinexcel(path, texts);
    case ReaderKind::kSlides:
      return findinslides(path, texts);
    case ReaderKind::kOpenDocument:
      return findinopendocument(path, texts);
    case ReaderKind::kOpenDocumentSheet:
      return findinods(path, texts);
    case ReaderKind::kRtf:
      return findinrtf(path, texts);
    case ReaderKind::kOfd:
      return findinofd(path, texts);
  }
  return false;
}

}  // namespace lorvane
