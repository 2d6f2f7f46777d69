// Hits in the documents whose matchers look for a text in a text held whole (Word's
// main text) or unit by unit (RTF, slides, OpenDocument text, OFD): the same readers,
// the same comparisons, every occurrence instead of the first.

#include <algorithm>
#include <utility>
#include <vector>

#include "hits/text_hits.h"
#include "matchers/rtf_matcher.h"
#include "matchers/text_unit_matcher.h"
#include "ofd/ofd_reader.h"
#include "office/document_loader.h"
#include "opendocument/odf_package.h"
#include "opendocument/odf_text_reader.h"
#include "opendocument/opendocument_messages.h"
#include "package/byte_stream.h"
#include "platform/delimited_list.h"
#include "platform/text_codec.h"
#include "presentation/presentation_loader.h"

namespace lorvane::hits {

bool unitHits(TextUnitMatcher& matcher, std::u16string_view unit, const HitPlace& place,
              HitCollector& out) {
  std::vector<std::pair<std::size_t, std::size_t>> found;  // position, text
  const bool ordering = out.listing();
  matcher.findAll(unit, [&](std::size_t text, std::size_t at) {
    if (ordering)
      found.push_back({at, text});
    else
      out.count();
    return out.wantMore();
  });
  std::sort(found.begin(), found.end());
  for (const auto& [at, t] : found) {
    if (!out.wantMore()) return false;
    if (!out.listing()) {
      out.count();
      continue;
    }
    Hit hit;
    hit.text = matcher.texts()[t];
    hit.place = place;
    cutContext(unit, 0, unit.size(), at, hit.text.size(), hit);
    out.list(std::move(hit));
  }
  return out.wantMore();
}

void findWordHits(const std::string& path, const HitRequest& request, HitCollector& out) {
  // The document server opens the path by its bytes, as the matcher's does.
  mainTextHits(office::loadDocument(path, request.allText), request, out);
}

void mainTextHits(const office::MainText& doc, const HitRequest& request, HitCollector& out) {
  const std::u16string& text = doc.text();
  std::vector<std::u16string> texts;
  for (std::u16string& t : splitDelimited(request.texts, u','))
    if (!t.empty()) texts.push_back(std::move(t));
  // Every occurrence of every text; positions only, so the count of a huge document
  // costs little.
  std::vector<std::pair<std::size_t, std::size_t>> found;  // position, text
  for (std::size_t t = 0; t < texts.size() && out.wantMore(); ++t) {
    for (std::size_t at = doc.findFrom(texts[t], request.matchCase, 0); at != std::u16string::npos;
         at = doc.findFrom(texts[t], request.matchCase, at + 1)) {
      if (found.size() >= out.remainingToCount()) break;
      found.push_back({at, t});
    }
  }
  std::sort(found.begin(), found.end());
  // Paragraphs end with CR; a CR followed by BEL ends a table cell (or row). Past the
  // main story, paragraphs count from the start of the story's piece.
  std::size_t counted = 0;
  std::int64_t paragraph = 1;
  StoryMark story;
  for (const auto& [at, t] : found) {
    if (!out.wantMore()) return;
    if (!out.listing()) {
      out.count();
      continue;
    }
    const StoryMark now = storyAt(doc.stories(), at);
    if (now.start != story.start || now.story != story.story) {
      story = now;
      counted = now.start;
      paragraph = 1;
    }
    paragraph += std::count(text.begin() + static_cast<std::ptrdiff_t>(counted),
                            text.begin() + static_cast<std::ptrdiff_t>(at), u'\r');
    counted = at;
    std::size_t begin = text.rfind(u'\r', at == 0 ? 0 : at - 1);
    begin = (at == 0 || begin == std::u16string::npos) ? 0 : begin + 1;
    if (begin < at && text[begin] == u'\a') ++begin;
    std::size_t end = text.find(u'\r', at + texts[t].size());
    if (end == std::u16string::npos) end = text.size();
    std::size_t mark = text.find(u'\r', at);
    Hit hit;
    hit.text = texts[t];
    hit.place.kind =
        mark != std::u16string::npos && mark + 1 < text.size() && text[mark + 1] == u'\a'
            ? PlaceKind::kTableCell
            : PlaceKind::kParagraph;
    hit.place.number = paragraph;
    hit.place.story = story.story;
    hit.place.storyNumber = story.number;
    cutContext(text, begin, end, at, texts[t].size(), hit);
    out.list(std::move(hit));
  }
}

void findRtfHits(const std::string& path, const HitRequest& request, HitCollector& out) {
  TextUnitMatcher matcher(request.texts, request.matchCase);
  if (matcher.nothingToFind()) return;
  StoryMarks stories;
  const std::u16string text = rtfFileText(path, request.allText ? &stories : nullptr);
  // Units split as the RTF matcher splits them; each end of a unit counts one, from the
  // start of the main text or of a story's piece.
  std::u16string_view rest = text;
  HitPlace place;
  place.kind = PlaceKind::kParagraph;
  place.number = 1;
  std::size_t nextMark = 0;
  while (!rest.empty()) {
    const std::size_t offset = text.size() - rest.size();
    while (nextMark < stories.size() && stories[nextMark].start <= offset) {
      place.story = stories[nextMark].story;
      place.storyNumber = stories[nextMark].number;
      place.number = 1;
      ++nextMark;
    }
    std::size_t end = 0;
    while (end < rest.size() && !isRtfUnitEnd(rest[end])) ++end;
    if (end > 0 && !unitHits(matcher, rest.substr(0, end), place, out)) return;
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    ++place.number;
  }
}

void findUnitHits(const std::string& path, const HitRequest& request, DocumentKind kind,
                  HitCollector& out) {
  TextUnitMatcher matcher(request.texts, request.matchCase);
  if (matcher.nothingToFind()) return;
  HitPlace place;
  place.kind = kind == DocumentKind::kOfd ? PlaceKind::kTextObject : PlaceKind::kParagraph;
  auto sink = [&](std::u16string_view unit) {
    ++place.number;
    return !unitHits(matcher, unit, place, out);
  };
  switch (kind) {
    case DocumentKind::kSlides:
      presentation::readPresentationFile(path, sink);
      break;
    case DocumentKind::kOfd:
      ofd::readOfdFile(path, sink);
      break;
    default: {
      std::optional<opendocument::OdfDocument> doc =
          opendocument::OdfDocument::open(std::make_shared<FileSource>(path));
      if (!doc) throw opendocument::OdfError(opendocument_messages::kNotOpenDocument);
      std::unique_ptr<InputStream> content = doc->openContent();
      // With the all-text option, comments and the master pages' headers and footers
      // too, each unit named by its story (a footnote's or endnote's paragraphs by their
      // note, counted within it; the paragraphs around them are counted as without the
      // option).
      Story story = Story::kMain;
      std::int32_t storyNumber = 0;
      opendocument::OdfStoryOptions stories;
      stories.comments = request.allText;
      stories.masterPages = request.allText && doc->isFlat();
      stories.notes = request.allText;
      stories.story = &story;
      stories.storyNumber = &storyNumber;
      std::int32_t noteSeen = 0;
      std::int64_t noteParagraph = 0;
      auto storySink = [&](std::u16string_view unit) {
        place.story = story;
        place.storyNumber = storyNumber;
        if (story != Story::kFootnote && story != Story::kEndnote) return sink(unit);
        const std::int32_t note = storyNumber * (story == Story::kEndnote ? -1 : 1);
        if (note != noteSeen) noteParagraph = 0;
        noteSeen = note;
        HitPlace inNote = place;
        ++place.number;
        inNote.number = ++noteParagraph;
        return !unitHits(matcher, unit, inNote, out);
      };
      if (opendocument::readOdfTextUnits(*content, storySink, stories) || !request.allText) break;
      if (std::unique_ptr<InputStream> styles = doc->openStyles()) {
        stories.masterPages = true;
        place.number = 0;
        opendocument::readOdfTextUnits(*styles, storySink, stories);
      }
      break;
    }
  }
}

}  // namespace lorvane::hits
