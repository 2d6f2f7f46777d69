/*
 * Turns the relationship parts of a ZIP package into a tree of items and opens the parts those
 * items name. OpenRead() loads the archive, then the content types, then walks the relationships
 * depth first from the root; small element parsers fill plain lists, which are copied into items.
 * An item stores only its own target, and its member name is worked out on demand through its
 * ancestors, so parent pointers must stay valid. The tree owns its items: pointers to them end
 * with Close() or the next OpenRead(), except the root's.
 */
#include "package/opc_container.h"

#include <algorithm>

#include "package/package_messages.h"
#include "package/read_ahead_stream.h"
#include "package/xml_parser.h"
#include "platform/text_codec.h"

namespace lorvane {

namespace msg = package_messages;

std::string officeRelationshipType(std::string_view suffix) {
  std::string type(opc::kOfficeRelationshipsNamespace);
  type += '/';
  type += suffix;
  return type;
}

std::string strictOfficeRelationshipType(std::string_view suffix) {
  std::string type(opc::kStrictOfficeRelationshipsNamespace);
  type += '/';
  type += suffix;
  return type;
}

namespace {

// Declared inflated size from which a part is read ahead on a helper thread.
constexpr std::uint32_t kReadAheadFrom = 1u << 20;

// Inner slashes stay: "/a/b/" gives "a/b", and a string of slashes alone gives an empty one.
std::string stripSlashes(std::string_view s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

// Removes each "../" after the first character together with the path segment before it.
void collapseParentSteps(std::string& name) {
  // Searches from the start again after each removal, since the next "../" then follows an earlier
  // segment: "a/b/../../c" becomes "a/../c" and then "c". Each pass shortens the name, so the loop
  // ends.
  for (;;) {
    std::size_t p = name.find("../", 1);
    if (p == std::string::npos) return;
    // p - 1 is the slash before "..", so the search for the segment's start begins one character
    // further left. In "xl/worksheets/../media/a.png" p is 14, the slash found is at 2, and
    // erasing 14 characters from 3 leaves "xl/media/a.png". With no earlier slash the segment
    // starts at 0.
    std::size_t start = p >= 2 ? name.rfind('/', p - 2) : std::string::npos;
    start = start == std::string::npos ? 0 : start + 1;
    name.erase(start, p + 3 - start);
  }
}

// A missing attribute and an empty one both give an empty string. The result is copied because the
// view may point into scratch, which ends with this call.
std::string attributeUtf8(const TXMLTokenizer& tok, std::string_view qname) {
  const XmlAttribute* a = tok.findAttribute(qname);
  if (!a) return {};
  std::string scratch;
  return std::string(xmlAttributeUtf8(a->raw, scratch));
}

// Gives both package namespaces an empty prefix, so the parsers below can compare bare names such
// as "Relationship" whatever prefix the part itself uses. Must run before parsing starts.
void configureTokenizer(TXMLTokenizer& tok) {
  tok.setCanonicalPrefix(opc::kPackageRelationshipsNamespace, "");
  tok.setCanonicalPrefix(opc::kContentTypesNamespace, "");
}

// Parsers of a relationship part: <Relationships><Relationship Id Type Target TargetMode/>.
template <typename Relationship>
class RelationshipElement : public TXMLElement {
 public:
  // A template because the record type is a private member of TOPCContainer and cannot be named
  // here. count comes in already holding the items of the whole tree, so the limit covers more
  // than this one part.
  RelationshipElement(std::vector<Relationship>& list, int& count) : list_(list), count_(count) {}
  void AssignAttributes(TXMLTokenizer& tok) override {
    if (++count_ > opc::kMaxRelationships) {
      throw PackageError(formatMessage(msg::kTooManyRelationships, opc::kMaxRelationships),
                         FailureKind::kTooLarge);
    }
    Relationship& r = list_.emplace_back();
    r.id = attributeUtf8(tok, "Id");
    r.type = attributeUtf8(tok, "Type");
    if (const XmlAttribute* mode = tok.findAttribute("TargetMode")) {
      std::string scratch;
      // Without the attribute the record keeps its default, internal. With it, any value but
      // "Internal" in some letter case makes the target external, an empty value included.
      r.targetMode = asciiEqualNoCase(xmlAttributeUtf8(mode->raw, scratch), "Internal") ? 1 : 0;
    }
    std::string target = attributeUtf8(tok, "Target");
    std::size_t slash = target.rfind('/');
    // An external target stays whole in name, so a URL is not cut. An internal
    // "worksheets/sheet1.xml" splits into path "worksheets" and name "sheet1.xml";
    // "/xl/styles.xml" keeps its leading slash in path "/xl", which marks it as absolute for
    // AbsoluteTarget().
    if (r.targetMode == 0 || slash == std::string::npos) {
      r.name = std::move(target);
    } else {
      r.path = target.substr(0, slash);
      r.name = target.substr(slash + 1);
    }
    if (tok.hasText()) r.text = tok.text();
  }

 private:
  std::vector<Relationship>& list_;
  int& count_;
};

class RelationshipsElement : public TXMLElement {
 public:
  explicit RelationshipsElement(TXMLElement& relationship) : relationship_(relationship) {}
  TXMLElement* HandleElement(TXMLTokenizer& tok) override {
    // One handler object serves all sibling elements; that works because it appends a new record
    // for each and carries over only the list and the count.
    return tok.name().is("Relationship") ? &relationship_ : nullptr;
  }

 private:
  TXMLElement& relationship_;
};

class RelationshipsRoot : public TXMLElement {
 public:
  explicit RelationshipsRoot(RelationshipsElement& relationships) : relationships_(relationships) {}
  TXMLElement* HandleElement(TXMLTokenizer& tok) override {
    return tok.name().is("Relationships") ? &relationships_ : nullptr;
  }

 private:
  RelationshipsElement& relationships_;
};

// Parsers of "[Content_Types].xml": <Types><Default/><Override/>.
class ContentTypeEntryElement : public TXMLElement {
 public:
  ContentTypeEntryElement(TOPC_ContentTypes& types, bool isOverride)
      : types_(types), override_(isOverride) {}
  void AssignAttributes(TXMLTokenizer& tok) override {
    // Tested before adding, hence >=. The 13 built-in defaults count towards the limit, while a
    // duplicate key adds no entry and so does not raise the total.
    if (types_.defaults.size() + types_.overrides.size() >= opc::kMaxContentTypes) {
      throw PackageError(formatMessage(msg::kTooManyContentTypes, opc::kMaxContentTypes),
                         FailureKind::kTooLarge);
    }
    if (override_) {
      types_.addOverride(attributeUtf8(tok, "PartName"), attributeUtf8(tok, "ContentType"));
    } else {
      types_.addDefault(attributeUtf8(tok, "Extension"), attributeUtf8(tok, "ContentType"));
    }
  }

 private:
  TOPC_ContentTypes& types_;
  bool override_;
};

class TypesElement : public TXMLElement {
 public:
  explicit TypesElement(TOPC_ContentTypes& types)
      : default_(types, false), override_(types, true) {}
  TXMLElement* HandleElement(TXMLTokenizer& tok) override {
    if (tok.name().is("Default")) return &default_;
    if (tok.name().is("Override")) return &override_;
    return nullptr;
  }

 private:
  ContentTypeEntryElement default_;
  ContentTypeEntryElement override_;
};

class TypesRoot : public TXMLElement {
 public:
  explicit TypesRoot(TOPC_ContentTypes& types) : types_(types) {}
  TXMLElement* HandleElement(TXMLTokenizer& tok) override {
    return tok.name().is("Types") ? &types_ : nullptr;
  }

 private:
  TypesElement types_;
};

}  // namespace

// An absolute path is used as it is; otherwise the folders of the ancestors are put in front one
// by one. For sheet1.xml with path "worksheets" under workbook.xml with path "xl", the name grows
// to "worksheets/sheet1.xml" and then "xl/worksheets/sheet1.xml". The walk stops at the root,
// whose name is empty, so the root itself resolves to an empty string.
std::string TOPCItem::AbsoluteTarget() const {
  std::string name;
  if (!FPath.empty() && FPath.front() == '/') {
    name = FPath.substr(1) + "/" + FName;
  } else {
    name = stripSlashes(FName);
    for (const TOPCItem* node = this; node && !node->FName.empty(); node = node->FParent) {
      std::string path = stripSlashes(node->FPath);
      if (!path.empty()) name = path + "/" + name;
      // This folder already counts from the package root; folders of items further up must not be
      // put before it.
      if (!node->FPath.empty() && node->FPath.front() == '/') break;
    }
  }
  collapseParentSteps(name);
  // A path of just "/" leaves a slash in front, which is dropped because the names returned here
  // are relative to the package root.
  if (!name.empty() && name.front() == '/') name.erase(0, 1);
  return name;
}

std::string TOPCItem::AbsolutePath() const {
  std::string target = AbsoluteTarget();
  std::size_t slash = target.rfind('/');
  return slash == std::string::npos ? std::string() : target.substr(0, slash);
}

std::string TOPCItem::relationshipPartName() const {
  // For "xl/workbook.xml" this gives "xl/_rels/workbook.xml.rels". For the root both parts are
  // empty, giving "/_rels/.rels", whose first slash is then cut.
  std::string name = AbsolutePath() + "/_rels/" + FName + ".rels";
  if (!name.empty() && name.front() == '/') name.erase(0, 1);
  return name;
}

// Short lists are scanned; from 16 children on, a hash index is brought up to date and used. The
// index changes inside a const method, so even lookups on one item must not run in parallel. An
// item's id must not change once it is indexed.
TOPCItem* TOPCItem::childById(std::string_view id) const {
  constexpr std::size_t kIndexFrom = 16;
  if (FChilds.size() < kIndexFrom) {
    for (const auto& child : FChilds)
      if (asciiEqualNoCase(child->id, id)) return child.get();
    return nullptr;
  }
  if (indexedChilds_ > FChilds.size()) {  // children were taken away: start again
    childIndex_.clear();
    indexedChilds_ = 0;
  }
  for (; indexedChilds_ < FChilds.size(); ++indexedChilds_) {
    TOPCItem* child = FChilds[indexedChilds_].get();
    // emplace keeps the entry already there, so of several children with the same Id the first
    // wins, as in the scan above.
    childIndex_.emplace(asciiLower(child->id), child);
  }
  auto it = childIndex_.find(asciiLower(id));
  return it == childIndex_.end() ? nullptr : it->second;
}

// The built-in entries go in first and addDefault() keeps the first entry for a key, so a
// package's own Default for "png", say, does not replace the one here. An Override still takes
// precedence in Find().
void TOPC_ContentTypes::reset() {
  defaults.clear();
  overrides.clear();
  defaultIndex.clear();
  overrideIndex.clear();
  addDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
  addDefault("xml", "application/xml");
  addDefault("bin", "application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings");
  addDefault("vml", "application/vnd.openxmlformats-officedocument.vmlDrawing");
  addDefault("png", "image/png");
  addDefault("jpeg", "image/jpeg");
  addDefault("jpg", "image/jpeg");
  addDefault("gif", "image/gif");
  addDefault("bmp", "image/bmp");
  addDefault("tif", "image/tiff");
  addDefault("tiff", "image/tiff");
  addDefault("emf", "image/x-emf");
  addDefault("wmf", "image/x-wmf");
}

void TOPC_ContentTypes::addDefault(std::string extension, std::string contentType) {
  // The index stores the position the entry is about to take, so the push must follow directly to
  // keep index and list in step. A second entry for the same extension, in any letter case, is
  // ignored.
  if (!defaultIndex.emplace(asciiLower(extension), defaults.size()).second) return;
  defaults.push_back({std::move(extension), std::move(contentType)});
}

void TOPC_ContentTypes::addOverride(std::string partName, std::string contentType) {
  // Keys have one leading slash at least, the same form Find() builds, so "xl/a.xml" and
  // "/XL/A.xml" meet in one entry and the first is kept.
  if (partName.empty() || partName.front() != '/') partName = "/" + partName;
  if (!overrideIndex.emplace(asciiLower(partName), overrides.size()).second) return;
  overrides.push_back({std::move(partName), std::move(contentType)});
}

std::string TOPC_ContentTypes::Find(std::string_view partName) const {
  std::string name(partName);
  if (name.empty() || name.front() != '/') name = "/" + name;
  if (auto it = overrideIndex.find(asciiLower(name)); it != overrideIndex.end()) {
    return overrides[it->second].contentType;
  }
  std::size_t dot = name.rfind('.');
  // A dot followed by a slash belongs to a folder name: "/a.b/c" has no extension, while
  // "/xl/media/image1.PNG" is looked up as "png".
  if (dot != std::string::npos && name.find('/', dot) == std::string::npos) {
    auto it = defaultIndex.find(asciiLower(std::string_view(name).substr(dot + 1)));
    if (it != defaultIndex.end()) return defaults[it->second].contentType;
  }
  return {};
}

TOPCContainer::TOPCContainer() {
  // Path and name of the root stay empty; name resolution relies on this to end its walk up the
  // tree. The children inherit the owner from here.
  root_.FOwner = this;
  root_.FType = std::string(opc::kRootType);
  contentTypes_.reset();
}

TOPCContainer::~TOPCContainer() = default;

void TOPCContainer::OpenRead(std::shared_ptr<const RandomAccessSource> source) {
  if (open_) throw PackageError(msg::kAlreadyOpen);
  root_.FChilds.clear();
  itemCount_ = 0;
  relationshipParts_.clear();
  contentTypes_.reset();
  // Set before anything is read, so if a later step throws, isOpen() stays true and another
  // OpenRead() is refused until Close() is called.
  open_ = true;
  archive_.loadFromSource(std::move(source));
  readContentTypes();
  std::vector<std::string> branch;
  readRelationships(root_, branch, 0);
}

void TOPCContainer::Close() {
  open_ = false;
  root_.FChilds.clear();
  relationshipParts_.clear();
  archive_.Close();
}

void TOPCContainer::readContentTypes() {
  // A package without content types is no package: the lookup raises.
  auto stream = archive_.OpenStream(opc::kContentTypesPart);
  TXMLTokenizer tok(*stream);
  configureTokenizer(tok);
  TypesRoot root(contentTypes_);
  TXMLParser::parse(tok, root);
}

// Depth first. A relationship part that is already being read further up the branch
// would be read again without end: that package is refused.
void TOPCContainer::readRelationships(TOPCItem& item, std::vector<std::string>& branch, int depth) {
  // An external target has no part in the archive and so no relationships to follow.
  if (item.isExternal()) return;
  std::string relsName = item.relationshipPartName();
  int member = archive_.Find(relsName);
  // Having no relationship part is normal and makes the item a leaf.
  if (member < 0) return;
  std::string key = asciiLower(relsName);
  if (std::find(branch.begin(), branch.end(), key) != branch.end()) {
    throw PackageError(formatMessage(msg::kRelationshipCycle, item.AbsoluteTarget()));
  }
  // The root is at depth 0. An item at depth 64 is accepted as a leaf and refused only if it has a
  // relationship part of its own.
  if (depth >= opc::kMaxRelationshipDepth) {
    throw PackageError(formatMessage(msg::kRelationshipsTooDeep, opc::kMaxRelationshipDepth));
  }
  for (const Relationship& r : relationshipPart(member, key)) {
    // Counts items over the whole tree, not distinct parts: a part with 10 relationships reached
    // along 3 paths adds 30. This bounds the growth when shared parts multiply level by level,
    // though each is parsed once.
    if (++itemCount_ > opc::kMaxRelationships) {
      throw PackageError(formatMessage(msg::kTooManyRelationships, opc::kMaxRelationships),
                         FailureKind::kTooLarge);
    }
    auto child = std::make_unique<TOPCItem>();
    child->FOwner = item.FOwner;
    child->FParent = &item;
    child->FIndex = static_cast<int>(item.FChilds.size());
    child->id = r.id;
    child->FType = r.type;
    child->FPath = r.path;
    child->FName = r.name;
    child->FTargetMode = r.targetMode;
    child->FText = r.text;
    item.FChilds.push_back(std::move(child));
  }
  // The key is on the branch only while the children are read, so siblings may share a part
  // without being taken for a cycle. It is moved away here, after its last use.
  branch.push_back(std::move(key));
  for (auto& child : item.FChilds) readRelationships(*child, branch, depth + 1);
  branch.pop_back();
}

// The relationships of one relationship part, read at the first call for it.
const TOPCContainer::RelationshipList& TOPCContainer::relationshipPart(int member,
                                                                       const std::string& key) {
  // References to map values survive later insertions, so the returned list stays valid while
  // other parts are added. If parsing throws, the entry stays incomplete, but the error ends
  // OpenRead(), and the next one clears the map first.
  auto [it, added] = relationshipParts_.try_emplace(key);
  if (added) {
    auto stream = archive_.openMember(static_cast<std::size_t>(member));
    TXMLTokenizer tok(*stream);
    configureTokenizer(tok);
    // Counted with the items: no part may hold more relationships than the package.
    // Every relationship read becomes an item at once, so the parts held here never
    // hold more than the items do.
    int counted = itemCount_;
    // Built from the inside out, since each parser holds a reference to the one before; all three
    // must live until parse() returns.
    RelationshipElement<Relationship> relationship(it->second, counted);
    RelationshipsElement relationships(relationship);
    RelationshipsRoot root(relationships);
    TXMLParser::parse(tok, root);
  }
  return it->second;
}

TOPCItem* TOPCContainer::findByType(const TOPCItem& parent, std::string_view type) const {
  TOPCItem* found = nullptr;
  for (const auto& child : parent.FChilds) {
    // Types are compared exactly, letter case included, so the transitional and the Strict form of
    // a type need separate lookups. The scan goes on after a match in order to notice a second
    // one.
    if (child->FType != type) continue;
    if (found) throw PackageError(formatMessage(msg::kOnlyOneItemOfType, type));
    found = child.get();
  }
  return found;
}

std::vector<TOPCItem*> TOPCContainer::findAllByType(const TOPCItem& parent,
                                                    std::string_view type) const {
  std::vector<TOPCItem*> found;
  for (const auto& child : parent.FChilds)
    if (child->FType == type) found.push_back(child.get());
  return found;
}

TOPCItem* TOPCContainer::findById(const TOPCItem& parent, std::string_view id,
                                  std::string_view expectedType) const {
  TOPCItem* item = parent.childById(id);
  // An empty expectedType turns the check off. An unknown Id gives nullptr rather than an error,
  // whatever type was expected.
  if (item && !expectedType.empty() && item->FType != expectedType) {
    throw PackageError(formatMessage(msg::kNotOfExpectedType, expectedType));
  }
  return item;
}

std::unique_ptr<InputStream> TOPCContainer::openPart(TOPCItem& item) {
  std::string name = item.AbsoluteTarget();
  const int index = archive_.Find(name);
  auto stream = index >= 0 ? archive_.openMember(static_cast<std::size_t>(index))
                           : archive_.OpenStream(name);  // raises the missing-member error
  // Set only once the stream exists, so a failed open leaves the item unmarked.
  item.FCheckedOut = true;
  // A large deflated part is inflated ahead on a helper thread while its reader parses
  // what is already there; small parts are not worth a thread.
  const TXLSZipFile& file = archive_.file(static_cast<std::size_t>(index));
  // The size is the one the archive declares, from 1048576 bytes on; it only decides whether a
  // thread is used. The wrapper takes over the stream.
  if (file.compressionMethod == 8 && file.uncompressedSize >= kReadAheadFrom) {
    return std::make_unique<ReadAheadStream>(std::move(stream));
  }
  return stream;
}

}  // namespace lorvane
