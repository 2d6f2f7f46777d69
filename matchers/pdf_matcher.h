// The PDF matcher for ".pdf" files.
#pragma once

#include <string>

namespace lorvane {

// Content matcher: true when a page holds one of the ","-separated texts.
bool findinpdf(const std::string& path, const std::u16string& texts);

}  // namespace lorvane
