// PowerPoint 97-2003 presentations and WPS Presentation files (.ppt, .pps, .pot, .dps):
// the "PowerPoint Document" stream of a compound file. The current edit's persist
// directory leads to the document, whose slide list gives the slides in presentation
// order; of each slide, the text of its drawing's text boxes (shapes, placeholders,
// table cells) in drawing order, then any text of the slide list the drawing does not
// refer to, then the text of its notes. One unit per paragraph.
//
// Threading: one reading per thread.
#pragma once

#include "platform/compound_file.h"
#include "platform/text_units.h"

namespace lorvane::presentation {

// True when the sink asked to stop. Throws PresentationError (encrypted, damaged), and
// CompoundFileError or TruncatedDataError on damage the cursor or the container meets.
bool readPptUnits(const CompoundFile& file, const TextUnitSink& sink);

}  // namespace lorvane::presentation
