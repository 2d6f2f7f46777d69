#include "presentation/pptx_reader.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "package/ascii_case.h"
#include "package/member_names.h"
#include "package/opc_container.h"
#include "package/package_messages.h"
#include "package/xml_tokenizer.h"
#include "package/zip_archive.h"
#include "presentation/presentation_error.h"
#include "presentation/presentation_messages.h"

namespace lorvane::presentation {
namespace {

namespace msg = presentation_messages;

constexpr std::string_view kPresentationNamespace =
    "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr std::string_view kStrictPresentationNamespace =
    "http://purl.oclc.org/ooxml/presentationml/main";
constexpr std::string_view kDrawingNamespace =
    "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kStrictDrawingNamespace = "http://purl.oclc.org/ooxml/drawingml/main";
constexpr std::string_view kStrictRelationshipsNamespace =
    "http://purl.oclc.org/ooxml/officeDocument/relationships";
constexpr std::string_view kCompatibilityNamespace =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr std::string_view kStrictRelationshipTypes =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/";

// A presentation's masters and layouts refer to each other, so the package's
// relationships form cycles; only the few parts on the way from the package root to
// the slides are looked at, each through its own relationship part.
constexpr int kMaxRelationships = 250000;  // in one relationship part

struct Relationship {
  std::string id;
  std::string type;
  std::string part;  // the target as a member name; empty for external targets
};

// The relationships of a part ("" for the package root), from its "_rels" member; none
// when it has no such member.
std::vector<Relationship> relationshipsOf(const TXLSZipArchive& archive, std::string_view part) {
  std::size_t slash = part.rfind('/');
  std::string_view folder = slash == std::string_view::npos ? "" : part.substr(0, slash);
  std::string_view name = slash == std::string_view::npos ? part : part.substr(slash + 1);
  std::string rels =
      std::string(folder) + (folder.empty() ? "" : "/") + "_rels/" + std::string(name) + ".rels";
  std::vector<Relationship> out;
  int member = archive.Find(rels);
  if (member < 0) return out;
  auto in = archive.openMember(static_cast<std::size_t>(member));
  TXMLTokenizer tok(*in);
  std::string scratch;
  for (;;) {
    TXMLTokenizer::Token t = tok.next();
    if (t == TXMLTokenizer::Token::End) return out;
    if (t != TXMLTokenizer::Token::StartTag || tok.name().local != "Relationship") continue;
    if (out.size() >= static_cast<std::size_t>(kMaxRelationships))
      throw PackageError(formatMessage(package_messages::kTooManyRelationships, kMaxRelationships),
                         FailureKind::kTooLarge);
    Relationship r;
    bool external = false;
    std::string target;
    for (const XmlAttribute& a : tok.attributes()) {
      std::string_view value = xmlAttributeUtf8(a.raw, scratch);
      if (a.name.local == "Id")
        r.id = value;
      else if (a.name.local == "Type")
        r.type = value;
      else if (a.name.local == "Target")
        target = value;
      else if (a.name.local == "TargetMode")
        external = value == "External";
    }
    if (!external) r.part = resolveMemberName(folder, target);
    out.push_back(std::move(r));
  }
}

// Whether a relationship type is the transitional or strict one of this name.
bool isType(const Relationship& r, std::string_view suffix) {
  // The whole last segment has to match, so "slideLayout" does not pass for "slide"; what precedes
  // it, slash included, has to equal one of the two bases.
  std::string_view type = r.type;
  std::size_t slash = type.rfind('/');
  if (slash == std::string_view::npos || type.substr(slash + 1) != suffix) return false;
  std::string_view base = type.substr(0, slash + 1);
  return base == officeRelationshipType("") || base == kStrictRelationshipTypes;
}

// The relationship Ids of the slide list of presentation.xml, in order.
std::vector<std::string> slideIds(InputStream& part) {
  TXMLTokenizer tok(part);
  tok.setCanonicalPrefix(kPresentationNamespace, "p");
  tok.setCanonicalPrefix(kStrictPresentationNamespace, "p");
  tok.setCanonicalPrefix(opc::kOfficeRelationshipsNamespace, "r");
  tok.setCanonicalPrefix(kStrictRelationshipsNamespace, "r");
  std::vector<std::string> ids;
  bool inList = false;
  for (;;) {
    TXMLTokenizer::Token t = tok.next();
    if (t == TXMLTokenizer::Token::End) return ids;
    if (tok.depth() == 1 && t == TXMLTokenizer::Token::StartTag && !tok.name().is("p:presentation"))
      throw PresentationError(msg::kNotAPresentationPackage);
    if (!tok.name().is("p:sldIdLst") && !tok.name().is("p:sldId")) continue;
    if (tok.name().is("p:sldIdLst")) {
      inList = t == TXMLTokenizer::Token::StartTag;
      if (!inList) return ids;  // one list per presentation
      continue;
    }
    if (t != TXMLTokenizer::Token::StartTag || !inList) continue;
    if (const XmlAttribute* id = tok.findAttribute("r:id")) {
      if (ids.size() >= static_cast<std::size_t>(kMaxSlides))
        throw PresentationError(
            std::string(msg::kDamaged) + formatMessage(msg::kTooManySlides, kMaxSlides),
            FailureKind::kTooLarge);
      std::string scratch;
      ids.emplace_back(xmlAttributeUtf8(id->raw, scratch));
    }
  }
}

bool readPart(const TXLSZipArchive& archive, const std::string& part, const TextUnitSink& sink) {
  if (part.empty()) return false;  // an external target
  std::unique_ptr<InputStream> in = archive.OpenStream(part);
  return readDrawingTextUnits(*in, sink);
}

}  // namespace

// Text collects in one buffer from a paragraph's start tag to its end tag, so runs "Hel" and "lo"
// come out as the single unit "Hello".
bool readDrawingTextUnits(InputStream& part, const TextUnitSink& sink) {
  TXMLTokenizer tok(part);
  tok.setCanonicalPrefix(kDrawingNamespace, "a");
  tok.setCanonicalPrefix(kStrictDrawingNamespace, "a");
  tok.setCanonicalPrefix(kCompatibilityNamespace, "mc");
  TextUnitBuffer unit(sink);
  int skipDepth = 0;  // depth of the element being skipped; 0 when none
  for (;;) {
    TXMLTokenizer::Token t = tok.next();
    if (t == TXMLTokenizer::Token::End) return unit.finish();
    const XmlName& name = tok.name();
    if (t == TXMLTokenizer::Token::EndTag) {
      // Only the end tag at the depth where skipping began ends it. Paragraphs closing deeper
      // inside the skipped element must not finish a unit.
      if (skipDepth) {
        if (tok.depth() == skipDepth) skipDepth = 0;
      } else if (name.is("a:p")) {
        if (unit.finish()) return true;
      }
      continue;
    }
    // Has to precede the name tests: a nested fallback would otherwise overwrite skipDepth, and
    // skipping would end too early.
    if (skipDepth) continue;
    if (name.is("mc:Fallback")) {
      // The same content again, for consumers that do not know the preferred choice.
      skipDepth = tok.depth();
    } else if (name.is("a:p")) {
      // Drops text met since the last paragraph ended, so that it cannot leak into this one.
      unit.discard();
    } else if (name.is("a:t")) {
      if (tok.hasText()) {
        std::u16string text = tok.text();
        unit.append(text);
      }
    } else if (name.is("a:br")) {
      // A line break stays within the paragraph's unit, so text on both sides of it is handed over
      // together.
      unit.append(u'\n');
    }
  }
}

bool readPptxUnits(std::shared_ptr<const RandomAccessSource> source, const TextUnitSink& sink) {
  TXLSZipArchive archive;
  archive.loadFromSource(std::move(source));
  if (archive.endRecordOffset() < 0)
    throw PresentationError(std::string(msg::kDamaged) + msg::kNoDirectory);
  std::string presentation;
  for (const Relationship& r : relationshipsOf(archive, ""))
    if (isType(r, "officeDocument") && !r.part.empty()) {
      presentation = r.part;
      break;
    }
  if (presentation.empty() || archive.Find(presentation) < 0)
    throw PresentationError(msg::kNotAPresentationPackage);

  std::vector<std::string> ids;
  {
    std::unique_ptr<InputStream> part = archive.OpenStream(presentation);
    ids = slideIds(*part);
  }
  // The slide relationships by Id, compared without case; the first of an Id counts.
  std::vector<Relationship> relationships = relationshipsOf(archive, presentation);
  std::unordered_map<std::string, const Relationship*> slides;
  for (const Relationship& r : relationships)
    if (isType(r, "slide")) slides.try_emplace(asciiLower(r.id), &r);
  std::unordered_set<std::string> readSlides;
  for (const std::string& id : ids) {
    auto found = slides.find(asciiLower(id));
    if (found == slides.end()) continue;  // a dangling entry of the list shows nothing
    const Relationship* slide = found->second;
    // A slide listed twice shows the same text again: it is read once.
    if (!readSlides.insert(slide->part).second) continue;
    if (readPart(archive, slide->part, sink)) return true;
    std::vector<Relationship> related = relationshipsOf(archive, slide->part);
    for (const Relationship& r : related)
      if (isType(r, "diagramData") && readPart(archive, r.part, sink)) return true;
    for (const Relationship& r : related)
      if (isType(r, "notesSlide") && readPart(archive, r.part, sink)) return true;
  }
  return false;
}

}  // namespace lorvane::presentation
