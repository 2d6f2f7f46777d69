// PowerPoint 2007 and later presentations (.pptx, .ppsx, .potx and their macro-enabled
// forms): the text of every slide in the order of the presentation's slide list, one
// unit per DrawingML paragraph: text frames and shapes, table cells, SmartArt text,
// then the slide's notes.
//
// Threading: one reading per thread.
#pragma once

#include <memory>

#include "package/byte_stream.h"
#include "platform/text_units.h"

namespace lorvane::presentation {

// True when the sink asked to stop. Throws PresentationError when the package holds no
// presentation, and the package layer's errors (PackageError, XmlError) on damage.
bool readPptxUnits(std::shared_ptr<const RandomAccessSource> source, const TextUnitSink& sink);

// The paragraphs of one DrawingML part (a slide, notes, SmartArt data). True when the
// sink asked to stop.
bool readDrawingTextUnits(InputStream& part, const TextUnitSink& sink);

}  // namespace lorvane::presentation
