// Which reader a file goes to, by its extension: the one table the search, the
// reader helpers' callers and the hit finders all choose by.
#pragma once

#include <string>

namespace lorvane {

enum class DocumentKind {
  kText,               // .TXT and every extension not listed, or none
  kWordOrWps,          // .DOC, .DOCX: Word while it is available, else WPS
  kWps,                // .WPS
  kWorkbook,           // .XLS, .XLSX, and the WPS spreadsheets .ET, .ETT
  kPdf,                // .PDF
  kSlides,             // .PPTX, .PPSX, .POTX, .PPT, .PPS, .DPS
  kOpenDocument,       // .ODT, .ODP, .OTT, .OTP, .FODT, .FODP
  kOpenDocumentSheet,  // .ODS, .OTS, .FODS
  kRtf,                // .RTF
  kOfd,                // .OFD
};

// The kind of the file at path by its extension, compared without case; the further
// kinds (presentations, OpenDocument, WPS spreadsheets, RTF, OFD) are reached through
// a custom extension or a result list.
DocumentKind documentKindOf(const std::string& path);

}  // namespace lorvane
