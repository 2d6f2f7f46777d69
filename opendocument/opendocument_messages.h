// The reasons the OpenDocument reader gives when a file cannot be searched, side by
// side. They become the reason column of a failure entry.
#pragma once

namespace lorvane::opendocument_messages {

inline constexpr const char* kNotOpenDocument =
    "The file is not an OpenDocument file (neither an OpenDocument package nor a flat "
    "OpenDocument XML file was recognised).";
// The reason the word-processor readers give for an encrypted document, word for word.
inline constexpr const char* kPasswordProtected =
    "The document is password-protected (encrypted) and the password is incorrect.";
inline constexpr const char* kDamaged = "The document is damaged and cannot be opened: ";
inline constexpr const char* kNoDirectory =
    "the ZIP archive has no central directory (the file may be cut off)";
inline constexpr const char* kTooManySheets = "The spreadsheet has more than %d sheets.";
inline constexpr const char* kSheetCut =
    "The sheet \"%s\" has cells past row 1048576 or column 16384; they were not searched.";
inline constexpr const char* kNoContent = "the package holds no content.xml";

}  // namespace lorvane::opendocument_messages
