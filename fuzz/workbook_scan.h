// The end of every spreadsheet target: the post-load steps and a scan of the whole
// workbook for a few texts, both ways of letter case, as the spreadsheet matcher runs it.
#pragma once

#include <string>

#include "spreadsheet/workbook.h"

namespace lorvane::fuzzing {

inline void finishAndScan(TXLSWorkbook& workbook) {
  workbook.AfterRead();
  workbook.FManager.AfterRead();
  static const char16_t* const kTexts[] = {u"a", u"Sheet", u"#DIV/0!", u"1", u"中"};
  for (const char16_t* text : kTexts) {
    for (bool caseInsensitive : {false, true}) {
      workbook.BeginFindText();
      // Each hit resumes one character further on; a bounded number of hits is enough.
      for (int hits = 0; hits < 64 && workbook.FindText(text, caseInsensitive); ++hits) {
      }
    }
  }
}

}  // namespace lorvane::fuzzing
