// The reasons the presentation readers give when a file cannot be searched, side by
// side. They become the reason column of a failure entry.
#pragma once

namespace lorvane::presentation_messages {

inline constexpr const char* kCannotReadFile = "The file could not be read: ";
inline constexpr const char* kTooLarge = "The file is too large to open as a presentation.";
// The reason the word-processor readers give for an encrypted document, word for word.
inline constexpr const char* kPasswordProtected =
    "The document is password-protected (encrypted) and the password is incorrect.";
inline constexpr const char* kDamaged = "The presentation is damaged and cannot be opened: ";
inline constexpr const char* kUnknownFormat =
    "The file is not in a presentation format that can be opened (no PowerPoint 2007+ "
    "package and no PowerPoint 97-2003 or WPS Presentation document was recognised).";
inline constexpr const char* kNotAPresentationPackage =
    "The file is an Office package without a presentation (it may be a document or a "
    "workbook under a presentation name).";
inline constexpr const char* kTooManySlides = "the presentation lists more than %d slides";

inline constexpr const char* kNoDirectory =
    "the ZIP archive has no central directory (the file may be cut off)";

// The binary format's own damage, each after kDamaged.
inline constexpr const char* kNoCurrentUser = "the Current User stream is missing or unreadable";
inline constexpr const char* kNotARecord = "no %s record where the file says one is";
inline constexpr const char* kEditChainLoops = "the chain of saved edits loops or is too long";
inline constexpr const char* kNoPersistObject = "an object the document refers to is missing";
inline constexpr const char* kTooManyRecords =
    "the drawing records nest too deeply or are too many";

}  // namespace lorvane::presentation_messages
