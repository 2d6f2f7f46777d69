// The text of an OpenDocument text document, presentation or drawing (.odt, .odp and
// their templates and flat forms), one unit per paragraph or heading, in document order:
// body text, table cells, text boxes, frames and shapes, footnotes and endnotes, and
// the notes of slides. A paragraph that holds a frame or a note stays one unit; the
// paragraphs inside it are units of their own.
//
// Threading: one reading per thread.
#pragma once

#include <cstdint>

#include "package/byte_stream.h"
#include "platform/story.h"
#include "platform/text_units.h"

namespace lorvane::opendocument {

// Reads the units of the body XML (content.xml or a flat file) and hands each to sink.
// True when the sink asked to stop. Throws XmlError (or the stream's errors) on
// damaged XML.
bool readOdfTextUnits(InputStream& content, const TextUnitSink& sink);

// What a reading takes beyond the body, when the text outside the main story is asked
// for: comments (office:annotation, without their author and date), and the headers
// and footers of the master pages (in styles.xml, or in a flat file). story, when
// given, tells the sink which story the unit it is handed belongs to; with notes, the
// paragraphs of footnotes and endnotes (read in any case) are told as those stories,
// and storyNumber, when given, says which footnote or endnote (1 for the first of its
// class).
struct OdfStoryOptions {
  bool comments = false;
  bool masterPages = false;
  bool notes = false;
  Story* story = nullptr;
  std::int32_t* storyNumber = nullptr;
};
bool readOdfTextUnits(InputStream& content, const TextUnitSink& sink,
                      const OdfStoryOptions& options);

}  // namespace lorvane::opendocument
