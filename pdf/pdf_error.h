// The error of the PDF layer, and every text it carries, side by side.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/reader_error.h"

namespace lorvane {

// Raised by the PDF document object and the library binding; carries only a message.
class EPdfError : public ReaderError {
 public:
  using ReaderError::ReaderError;
};

namespace pdf_messages {

// Operation texts, used when PDFium's last error is 0 (no reason of its own).
inline constexpr const char* kCannotLoadDocument = "Cannot load PDF document ";  // + file name
inline constexpr const char* kCannotOpenPage = "Cannot open page ";              // + page number
inline constexpr const char* kCannotOpenTextPage = "Cannot open text page";
inline constexpr const char* kCannotStartFind = "Cannot start find";

// PDFium's last-error codes 2 to 6, and any other one.
inline constexpr const char* kFileNotFound = "File not found or could not be opened";
inline constexpr const char* kFileFormat = "File not in PDF format or corrupted";
inline constexpr const char* kPassword = "Password required or incorrect password";
inline constexpr const char* kSecurity = "Unsupported security scheme";
inline constexpr const char* kPageError = "Page not found or content error";
inline constexpr const char* kUnknownError = "Unknown error";

// A document whose pages show pictures and no text at all: a scan without a text
// layer, most likely. Nothing in it can be found.
inline constexpr const char* kNoTextLayer = "没有文字层（可能是扫描件）";

// Misuse of the document object by its caller; the search never does this.
inline constexpr const char* kFileNameWhileActive =
    "Cannot change the file name while a document is open";
inline constexpr const char* kBackwardSearch = "Backward search is not supported";

}  // namespace pdf_messages
}  // namespace lorvane
