// The descriptions that the document servers report to their clients, side by
// side. They become the reason column of a failure entry, so each says what
// happened in words a person can act on.
#pragma once

namespace lorvane::office_messages {

// Member dispatch (the texts an automation server gives for these failures).
inline constexpr const char* kUnknownName = "Unknown name.";
inline constexpr const char* kMemberNotFound = "Member not found.";
inline constexpr const char* kParameterNotFound = "Parameter not found.";
inline constexpr const char* kParameterNotOptional = "Parameter not optional.";
inline constexpr const char* kBadParameterCount = "Invalid number of parameters.";
inline constexpr const char* kDocumentClosed =
    "The object has been deleted: the document is closed.";

// Opening a document.
inline constexpr const char* kCannotReadFile = "The file could not be read: ";
inline constexpr const char* kTooLarge = "The file is too large to open as a document.";
inline constexpr const char* kTextTooLarge =
    "The document holds more text than can be searched (over 64 million characters); it may "
    "be damaged.";
inline constexpr const char* kPartTooLarge =
    "The document's main part unpacks to more than 1 GB, more than any real document holds; "
    "it may be damaged.";
inline constexpr const char* kOutOfMemory = "There is not enough memory to open the document.";
inline constexpr const char* kPasswordProtected =
    "The document is password-protected (encrypted) and the password is incorrect.";
inline constexpr const char* kDamaged = "The document is damaged and cannot be opened: ";
inline constexpr const char* kUnknownFormat =
    "The file is not in a document format that can be opened (no Word, WPS Writer, RTF, HTML "
    "or text content was recognised).";
inline constexpr const char* kWorksFormat =
    "The file is a Microsoft Works document, not a Word or WPS Writer document; it cannot be "
    "opened.";
inline constexpr const char* kWordTooOld =
    "The file is a Word for Windows 2.0 or older document; that format cannot be opened.";
inline constexpr const char* kNotAWordPackage =
    "The file is an Office package without a Word main document (it may be a workbook or a "
    "presentation under a Word name).";

}  // namespace lorvane::office_messages
