#include "opendocument/odf_text_reader.h"

#include <memory>
#include <vector>

#include "opendocument/odf_paragraph_text.h"
#include "package/xml_tokenizer.h"

namespace lorvane::opendocument {
namespace {

// One open paragraph: paragraphs nest where a frame, a text box or a note sits inside
// one, and the outer paragraph goes on after it.
struct OpenParagraph {
  explicit OpenParagraph(const TextUnitSink& sink) : unit(sink), text(unit) {}
  TextUnitBuffer unit;
  ParagraphText text;
};

}  // namespace

bool readOdfTextUnits(InputStream& content, const TextUnitSink& sink) {
  TXMLTokenizer tok(content);
  registerOdfNamespaces(tok);
  // Kept for reuse; never more than the tokenizer's depth limit.
  std::vector<std::unique_ptr<OpenParagraph>> paragraphs;
  std::size_t open = 0;
  int skipDepth = 0;  // depth of the element being skipped; 0 when none
  for (;;) {
    TXMLTokenizer::Token t = tok.next();
    if (t == TXMLTokenizer::Token::End) return false;
    const XmlName& name = tok.name();
    if (t == TXMLTokenizer::Token::EndTag) {
      if (skipDepth) {
        if (tok.depth() != skipDepth) continue;
        skipDepth = 0;
      } else if (open > 0 && isParagraph(name)) {
        OpenParagraph& p = *paragraphs[open - 1];
        p.text.end();
        if (p.unit.finish()) return true;
        --open;
      }
      if (open > 0) paragraphs[open - 1]->text.tail(tok);
      continue;
    }
    if (skipDepth) continue;
    if (isSkippedElement(name)) {
      skipDepth = tok.depth();
    } else if (isParagraph(name)) {
      if (open == paragraphs.size()) paragraphs.push_back(std::make_unique<OpenParagraph>(sink));
      OpenParagraph& p = *paragraphs[open++];
      p.unit.discard();
      p.text.begin(tok);
    } else if (open > 0) {
      paragraphs[open - 1]->text.startTag(tok);
    }
  }
}

}  // namespace lorvane::opendocument
