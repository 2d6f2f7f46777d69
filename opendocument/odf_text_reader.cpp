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
  return readOdfTextUnits(content, sink, OdfStoryOptions{});
}

bool readOdfTextUnits(InputStream& content, const TextUnitSink& sink,
                      const OdfStoryOptions& options) {
  TXMLTokenizer tok(content);
  registerOdfNamespaces(tok);
  tok.setCanonicalPrefix("http://purl.org/dc/elements/1.1/", "dc");
  tok.setCanonicalPrefix("urn:oasis:names:tc:opendocument:xmlns:style:1.0", "style");
  // The story being read and the depth of the element that started it (0: the body).
  Story ignored = Story::kMain;
  Story& story = options.story ? *options.story : ignored;
  story = Story::kMain;
  std::int32_t ignoredNumber = 0;
  std::int32_t& storyNumber = options.storyNumber ? *options.storyNumber : ignoredNumber;
  storyNumber = 0;
  int storyDepth = 0;
  std::int32_t footnotes = 0, endnotes = 0;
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
      } else if (storyDepth && tok.depth() == storyDepth) {
        story = Story::kMain;
        storyNumber = 0;
        storyDepth = 0;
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
    if (options.comments && !storyDepth && name.is("office:annotation")) {
      story = Story::kComment;
      storyDepth = tok.depth();
      if (open > 0) paragraphs[open - 1]->text.startTag(tok);
      continue;
    }
    if (options.notes && !storyDepth && name.is("text:note")) {
      const XmlAttribute* noteClass = tok.findAttribute("text:note-class");
      const bool endnote = noteClass && noteClass->raw == "endnote";
      story = endnote ? Story::kEndnote : Story::kFootnote;
      storyNumber = endnote ? ++endnotes : ++footnotes;
      storyDepth = tok.depth();
      if (open > 0) paragraphs[open - 1]->text.startTag(tok);
      continue;
    }
    if (storyDepth && story == Story::kComment && (name.is("dc:creator") || name.is("dc:date"))) {
      skipDepth = tok.depth();
      continue;
    }
    if (options.masterPages && name.is("office:master-styles")) continue;
    if (options.masterPages && !storyDepth &&
        (name.is("style:header") || name.is("style:header-left") || name.is("style:header-first") ||
         name.is("style:footer") || name.is("style:footer-left") ||
         name.is("style:footer-first"))) {
      story = name.local.rfind("header", 0) == 0 ? Story::kHeader : Story::kFooter;
      storyDepth = tok.depth();
      continue;
    }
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
