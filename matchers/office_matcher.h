// The word-processor matchers for ".doc", ".docx" and ".wps" files: they drive the
// "Word.application" and "Kwps.application" automation servers.
//
// Threading: worker thread only, after it has called automation::initializeThread().
#pragma once

#include <string>

namespace lorvane {

// The password sent with every document opened: a fixed dummy, so that a
// protected document fails to open at once instead of waiting for a password.
inline constexpr char16_t kDocumentOpenPassword[] = u"zqv";

// Content matchers: true when the document holds one of the ","-separated texts.
// findinword clears the Word-available flag when no Word can be attached to or
// started. findinwps lets an error of hiding the WPS application escape (it ends
// the run); every other failure becomes one failure-log entry.
bool findinword(const std::string& path, const std::u16string& texts);
bool findinwps(const std::string& path, const std::u16string& texts);

}  // namespace lorvane
