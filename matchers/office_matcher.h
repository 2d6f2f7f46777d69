// The word-processor matchers for ".doc", ".docx" and ".wps" files.
#pragma once

#include <string>

namespace lorvane {

// Content matchers: true when the document holds one of the ","-separated texts.
bool findinword(const std::string& path, const std::u16string& texts);
bool findinwps(const std::string& path, const std::u16string& texts);

}  // namespace lorvane
