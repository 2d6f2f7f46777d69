/*
 * Reads the text of an OFD package, a ZIP of XML parts, and hands it on one TextObject at a time.
 * OFD.xml names the documents, a document lists its templates and pages, and readPage collects the
 * text of a page and the templates it uses. A true from unit_.finish() goes straight up through
 * the calls and ends the reading. The sets of parts already read and the text object count span
 * the whole package, while the template IDs are renewed for each document. Package and XML errors
 * leave as OfdError.
 */
#include "ofd/ofd_reader.h"

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "ofd/ofd_messages.h"
#include "package/member_names.h"
#include "package/package_messages.h"
#include "package/xml_tokenizer.h"
#include "package/zip_archive.h"

namespace lorvane::ofd {
namespace {

namespace msg = ofd_messages;

// Longer locations are no part names.
constexpr std::size_t kMaxLocation = 4096;

[[noreturn]] void damaged(const std::string& why, FailureKind kind = FailureKind::kDamaged) {
  throw OfdError(std::string(msg::kDamaged) + why, kind);
}

// The message is filled in two passes, the first for %d and the second for %s: 100 and "pages"
// give "more than 100 pages".
[[noreturn]] void tooMany(int limit, const char* what) {
  damaged(formatMessage(formatMessage(msg::kTooMany, limit), what), FailureKind::kTooLarge);
}

// The folder part of a member name ("Doc_0/Pages/Page_0/" of ".../Content.xml").
std::string folderOf(std::string_view member) {
  // The slash is left out: "Doc_0/Document.xml" gives "Doc_0", and a name without a slash gives an
  // empty string.
  std::size_t slash = member.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(member.substr(0, slash));
}

std::string textOf(const TXMLTokenizer& tok) {
  std::string scratch;
  return std::string(tok.textUtf8(scratch));
}

// Names are compared without their namespace prefix. A missing attribute and an empty one both
// give an empty string, which callers take as absent.
std::string attributeOf(const TXMLTokenizer& tok, std::string_view local) {
  for (const XmlAttribute& a : tok.attributes()) {
    if (a.name.local == local) {
      std::string scratch;
      return std::string(xmlAttributeUtf8(a.raw, scratch));
    }
  }
  return {};
}

// A template a page draws on, and whether it goes in front of the page's own content.
struct TemplateUse {
  std::string id;
  bool foreground = false;
};

// Serves one run() over one package: the sets and the count are not reset.
class OfdReader {
 public:
  OfdReader(std::shared_ptr<const RandomAccessSource> source, const TextUnitSink& sink)
      : unit_(sink) {
    archive_.loadFromSource(std::move(source));
  }

  bool run() {
    // Asked before the search for OFD.xml, so that an archive without a directory is reported as
    // damaged and not as another kind of file.
    if (archive_.endRecordOffset() < 0) damaged(msg::kNoDirectory);
    int entry = archive_.Find("OFD.xml");
    if (entry < 0) throw OfdError(msg::kNotOfd);
    // Packages encrypted after GM/T 0099 describe their encryption in Encryptions.xml.
    if (archive_.Find("Encryptions.xml") >= 0)
      throw OfdError(msg::kPasswordProtected, FailureKind::kEncrypted);
    std::vector<std::string> roots;
    {
      auto in = archive_.openMember(static_cast<std::size_t>(entry));
      TXMLTokenizer tok(*in);
      for (;;) {
        TXMLTokenizer::Token t = tok.next();
        if (t == TXMLTokenizer::Token::End) break;
        if (t != TXMLTokenizer::Token::StartTag || tok.name().local != "DocRoot") continue;
        if (roots.size() >= static_cast<std::size_t>(kMaxDocuments))
          tooMany(kMaxDocuments, "documents");
        roots.push_back(textOf(tok));
      }
    }
    if (roots.empty()) damaged(msg::kNoDocument);
    // A document or page named again holds the same text: each is read once.
    std::set<std::string> documentsRead;
    for (const std::string& root : roots) {
      std::string document = part("", root);
      if (!documentsRead.insert(document).second) continue;
      if (readDocument(document)) return true;
    }
    return false;
  }

 private:
  // The member a location names; the location must lead to a part of the package.
  std::string part(std::string_view base, std::string_view location) const {
    std::string name = resolveLocation(base, location);
    if (name.empty()) damaged(formatMessage(msg::kBadLocation, location.substr(0, 256)));
    if (archive_.Find(name) < 0) damaged(formatMessage(msg::kMissingPart, name));
    return name;
  }

  // Lists everything before it reads a page: a page may use a template listed after it, so
  // templates_ must be complete first. A listed part that is missing therefore fails the document
  // before its first page is read.
  bool readDocument(const std::string& document) {
    std::string base = folderOf(document);
    templates_.clear();
    std::vector<std::string> pages;
    int listed = 0;
    {
      auto in = archive_.OpenStream(document);
      TXMLTokenizer tok(*in);
      for (;;) {
        TXMLTokenizer::Token t = tok.next();
        if (t == TXMLTokenizer::Token::End) break;
        if (t != TXMLTokenizer::Token::StartTag) continue;
        std::string_view local = tok.name().local;
        if (local == "TemplatePage") {
          if (templates_.size() >= static_cast<std::size_t>(kMaxTemplates))
            tooMany(kMaxTemplates, "template pages");
          std::string location = attributeOf(tok, "BaseLoc");
          if (!location.empty()) templates_[attributeOf(tok, "ID")] = part(base, location);
        } else if (local == "Page") {
          // Counts every Page element, also one that repeats a member or has no BaseLoc, so
          // repeats cannot stretch the list past the bound.
          if (++listed > kMaxPages) tooMany(kMaxPages, "pages");
          std::string location = attributeOf(tok, "BaseLoc");
          if (!location.empty()) {
            std::string page = part(base, location);
            if (pagesRead_.insert(page).second) pages.push_back(std::move(page));
          }
        }
      }
    }
    for (const std::string& page : pages)
      if (readPage(page, true)) return true;
    return false;
  }

  // One page's content file (or a template page's, which draws on no templates).
  bool readPage(const std::string& member, bool withTemplates) {
    std::vector<std::string> foreground;
    auto in = archive_.OpenStream(member);
    TXMLTokenizer tok(*in);
    int textObjectDepth = 0;  // depth of the open TextObject; 0 when none
    int templates = 0;
    for (;;) {
      TXMLTokenizer::Token t = tok.next();
      if (t == TXMLTokenizer::Token::End) break;
      std::string_view local = tok.name().local;
      if (t == TXMLTokenizer::Token::EndTag) {
        // Only the end tag at the depth where the TextObject opened closes it: opened at depth 4,
        // it stays open past a TextCode ending at depth 5.
        if (textObjectDepth && tok.depth() == textObjectDepth) {
          textObjectDepth = 0;
          if (unit_.finish()) return true;
        }
        continue;
      }
      // Taken only outside a TextObject, because a background template is read right here and
      // fills the same unit_ and scratch_. Templates are read with withTemplates false, so the
      // nesting stops after one level.
      if (local == "Template" && withTemplates && !textObjectDepth) {
        if (++templates > kMaxTemplatesPerPage)
          tooMany(kMaxTemplatesPerPage, "templates on one page");
        std::string id = attributeOf(tok, "TemplateID");
        // Foreground templates wait until the page's own content is read, which hands the units
        // over in drawing order.
        if (attributeOf(tok, "ZOrder") == "Foreground")
          foreground.push_back(id);
        else if (readTemplate(id))
          return true;
      } else if (local == "TextObject" && !textObjectDepth) {
        if (++textObjects_ > kMaxTextObjects)
          tooMany(static_cast<int>(kMaxTextObjects), "text objects");
        textObjectDepth = tok.depth();
        unit_.discard();
      } else if (local == "TextCode" && textObjectDepth && tok.hasText()) {
        // All TextCode pieces of one TextObject go into one unit, so a text may run across them.
        scratch_.clear();
        tok.appendText(scratch_);
        unit_.append(scratch_);
      }
    }
    for (const std::string& id : foreground)
      if (readTemplate(id)) return true;
    return false;
  }

  bool readTemplate(const std::string& id) {
    auto it = templates_.find(id);
    if (it == templates_.end()) damaged(formatMessage(msg::kMissingPart, "template " + id));
    // A template shared by many pages is read once. False is right for a repeat: had the first
    // reading found anything, the whole run would have ended there.
    if (!templatesRead_.insert(it->second).second) return false;
    return readPage(it->second, false);
  }

  TXLSZipArchive archive_;
  TextUnitBuffer unit_;
  std::map<std::string, std::string> templates_;  // template page ID -> member
  std::set<std::string> pagesRead_;               // page members, of every document
  std::set<std::string> templatesRead_;           // template page members, of every document
  std::int64_t textObjects_ = 0;
  std::u16string scratch_;
};

}  // namespace

std::string resolveLocation(std::string_view base, std::string_view location) {
  while (!location.empty() && (location.front() == ' ' || location.front() == '\t' ||
                               location.front() == '\r' || location.front() == '\n'))
    location.remove_prefix(1);
  while (!location.empty() && (location.back() == ' ' || location.back() == '\t' ||
                               location.back() == '\r' || location.back() == '\n'))
    location.remove_suffix(1);
  // The length is measured after trimming. An empty result means the location is unusable, and
  // part() reports it.
  if (location.empty() || location.size() > kMaxLocation) return {};
  return resolveMemberName(base, location, "/\\");
}

bool readOfdUnits(std::shared_ptr<const RandomAccessSource> source, const TextUnitSink& sink) {
  char head[4] = {};
  // A ZIP member starts with these four bytes. Checking them before the archive is loaded gives a
  // file of another kind, or one shorter than 4 bytes, the reason "not an OFD document" and not
  // "damaged".
  if (source->size() < 4 || source->readAt(0, head, 4) != 4 || std::memcmp(head, "PK\x03\x04", 4))
    throw OfdError(msg::kNotOfd);
  try {
    // The reader is also constructed inside the try, since loading the archive can fail too.
    return OfdReader(std::move(source), sink).run();
  } catch (const PackageError& e) {
    throw OfdError(std::string(msg::kDamaged) + e.what(), kindOf(e));
  } catch (const XmlError& e) {
    throw OfdError(std::string(msg::kDamaged) + e.what(), kindOf(e));
  }
}

bool readOfdFile(const std::string& path, const TextUnitSink& sink) {
  std::shared_ptr<const RandomAccessSource> source;
  try {
    // Only the opening is guarded here; errors in the package's content get their reason from
    // readOfdUnits.
    source = std::make_shared<FileSource>(path);
  } catch (const FileOpenError& e) {
    throw OfdError(std::string(msg::kCannotReadFile) + e.what(), kindOf(e));
  }
  return readOfdUnits(std::move(source), sink);
}

}  // namespace lorvane::ofd
