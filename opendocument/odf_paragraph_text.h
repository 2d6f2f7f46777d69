// The text of one OpenDocument paragraph (text:p or text:h) as the document shows it,
// built from the events of the XML tokenizer:
// - character data: each run of blanks (space, tab, CR, LF) counts as one space, and
//   blanks at the start and the end of the paragraph count as nothing;
// - text:s (c spaces), text:tab and text:line-break stand for their characters and are
//   kept whatever surrounds them;
// - character data after an end tag (mixed content, which the tokenizer does not
//   report) is read from the tokenizer's raw bytes.
//
// Threading: one object per reader.
#pragma once

#include <string>
#include <string_view>

#include "package/xml_tokenizer.h"
#include "platform/text_units.h"

namespace lorvane::opendocument {

// Elements whose content is never text of the document around them: comments, the
// deleted text of tracked changes, the label of a list item, note citations, ruby
// readings, the titles and descriptions of drawings, index templates, embedded objects
// and everything outside the body. Names as the tokenizer reports them.
bool isSkippedElement(const XmlName& name);

// True for text:p and text:h.
inline bool isParagraph(const XmlName& name) {
  return name.is("text:p") || name.is("text:h");
}

// Sets the canonical prefixes the readers compare names with (office, text, table,
// draw, svg, presentation).
void registerOdfNamespaces(TXMLTokenizer& tok);

class ParagraphText {
 public:
  explicit ParagraphText(TextUnitBuffer& out) : out_(out) {}

  // The paragraph begins (its own start tag, whose text is taken too); its text is
  // appended to what the buffer holds.
  void begin(const TXMLTokenizer& tok);
  // A start tag inside the paragraph: its meaning (text:s, text:tab, ...) and its text.
  void startTag(const TXMLTokenizer& tok);
  // Character data that follows the current end tag, up to the next markup.
  void tail(TXMLTokenizer& tok);
  // The paragraph ends: a trailing blank is dropped. The unit stays in the buffer.
  void end();

 private:
  void characters(std::string_view raw);

  TextUnitBuffer& out_;
  bool lastBlank_ = true;  // the last unit came from collapsed blanks (or nothing yet)
  std::u16string scratch_;
};

}  // namespace lorvane::opendocument
