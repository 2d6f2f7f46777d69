// The reasons the OFD reader gives when a file cannot be searched, side by side. They
// become the reason column of a failure entry.
#pragma once

namespace lorvane::ofd_messages {

inline constexpr const char* kCannotReadFile = "The file could not be read: ";
inline constexpr const char* kNotOfd =
    "The file is not an OFD document (no ZIP package with an OFD.xml entry file was found).";
// The reason the word-processor readers give for an encrypted document, word for word.
inline constexpr const char* kPasswordProtected =
    "The document is password-protected (encrypted) and the password is incorrect.";
inline constexpr const char* kDamaged = "The OFD document is damaged and cannot be opened: ";
inline constexpr const char* kNoDirectory =
    "the ZIP archive has no central directory (the file may be cut off)";
inline constexpr const char* kNoDocument = "OFD.xml names no document (DocRoot)";
inline constexpr const char* kMissingPart = "the package has no part %s";
inline constexpr const char* kTooMany = "more than %d %s";
inline constexpr const char* kBadLocation = "a location leaves the package: %s";

}  // namespace lorvane::ofd_messages
