// Opens a presentation by what its bytes are, whatever its name says: a compound file
// (PowerPoint 97-2003 or WPS Presentation, or an encrypted PowerPoint 2007+ package) or
// a ZIP package (PowerPoint 2007+).
//
// Threading: one reading per thread.
#pragma once

#include <string>

#include "platform/text_units.h"

namespace lorvane::presentation {

// Larger files are refused rather than read.
inline constexpr std::uint64_t kMaxPresentationBytes = std::uint64_t{1} << 30;

// Hands the text units of the presentation at path (UTF-8) to sink, slide by slide.
// True when the sink asked to stop. Throws PresentationError with a reason.
bool readPresentationFile(const std::string& path, const TextUnitSink& sink);

}  // namespace lorvane::presentation
