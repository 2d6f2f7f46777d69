#include "opendocument/odf_paragraph_text.h"

#include <algorithm>

#include "opendocument/odf_package.h"
#include "package/xml_parser.h"

namespace lorvane::opendocument {
namespace {

constexpr std::string_view kSkipped[] = {"office:annotation",
                                         "office:annotation-end",
                                         "text:tracked-changes",
                                         "text:note-citation",
                                         "text:ruby-text",
                                         "text:number",
                                         "svg:title",
                                         "svg:desc",
                                         "draw:object",
                                         "draw:object-ole",
                                         "office:styles",
                                         "office:automatic-styles",
                                         "office:master-styles",
                                         "office:font-face-decls",
                                         "office:meta",
                                         "office:settings",
                                         "office:scripts",
                                         "office:forms",
                                         "text:table-of-content-source",
                                         "text:illustration-index-source",
                                         "text:table-index-source",
                                         "text:object-index-source",
                                         "text:user-index-source",
                                         "text:alphabetical-index-source",
                                         "text:bibliography-source"};

// More spaces than a text:s may stand for; a larger count is damage, not layout.
constexpr std::int32_t kMaxSpaces = 4096;
// Raw bytes asked for at a time while reading mixed content.
constexpr std::size_t kTailPiece = 4096;

bool isBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

}  // namespace

bool isSkippedElement(const XmlName& name) {
  for (std::string_view s : kSkipped)
    if (name.is(s)) return true;
  return false;
}

void registerOdfNamespaces(TXMLTokenizer& tok) {
  tok.setCanonicalPrefix(kOfficeNamespace, "office");
  tok.setCanonicalPrefix(kTextNamespace, "text");
  tok.setCanonicalPrefix(kTableNamespace, "table");
  tok.setCanonicalPrefix(kDrawNamespace, "draw");
  tok.setCanonicalPrefix(kSvgNamespace, "svg");
  tok.setCanonicalPrefix("urn:oasis:names:tc:opendocument:xmlns:presentation:1.0", "presentation");
}

void ParagraphText::begin(const TXMLTokenizer& tok) {
  lastBlank_ = true;
  if (tok.hasText()) {
    std::string scratch;
    characters(tok.textUtf8(scratch));
  }
}

void ParagraphText::startTag(const TXMLTokenizer& tok) {
  const XmlName& name = tok.name();
  if (name.is("text:s")) {
    std::int32_t count = 1;
    if (const XmlAttribute* c = tok.findAttribute("text:c")) count = xmlInteger(c->raw);
    count = std::clamp<std::int32_t>(count, 1, kMaxSpaces);
    for (std::int32_t i = 0; i < count; ++i) out_.append(u' ');
    lastBlank_ = false;
  } else if (name.is("text:tab")) {
    out_.append(u'\t');
    lastBlank_ = false;
  } else if (name.is("text:line-break")) {
    out_.append(u'\n');
    lastBlank_ = false;
  }
  if (tok.hasText()) {
    std::string scratch;
    characters(tok.textUtf8(scratch));
  }
}

void ParagraphText::tail(TXMLTokenizer& tok) {
  for (;;) {
    std::string_view raw = tok.rawPending(kTailPiece);
    std::size_t lt = raw.find('<');
    std::size_t take = lt == std::string_view::npos ? raw.size() : lt;
    if (lt == std::string_view::npos && !tok.rawAtEnd()) {
      // More follows: stop before a character or a reference that may be cut off.
      std::size_t amp = raw.rfind('&');
      if (amp != std::string_view::npos && raw.find(';', amp) == std::string_view::npos) take = amp;
      while (take > 0 && (static_cast<unsigned char>(raw[take - 1]) & 0xC0) == 0x80) --take;
      if (take > 0 && static_cast<unsigned char>(raw[take - 1]) >= 0xC0) --take;
      if (take == 0) take = raw.size();  // nothing sensible to cut: take it all
    }
    if (take > 0) {
      characters(raw.substr(0, take));
      tok.rawSkip(take);
    }
    if (lt != std::string_view::npos || tok.rawAtEnd() || raw.empty()) return;
  }
}

void ParagraphText::end() {
  if (lastBlank_ && !out_.empty() && out_.text().back() == u' ') out_.dropLast();
}

void ParagraphText::characters(std::string_view raw) {
  if (raw.empty()) return;
  scratch_.clear();
  appendXmlText(raw, scratch_);
  for (char16_t c : scratch_) {
    if (isBlank(c)) {
      if (lastBlank_) continue;
      out_.append(u' ');
      lastBlank_ = true;
    } else {
      out_.append(c);
      lastBlank_ = false;
    }
  }
}

}  // namespace lorvane::opendocument
