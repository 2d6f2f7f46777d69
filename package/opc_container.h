// The Open Packaging Conventions layer over a ZIP archive: content types, the tree of
// relationships from the package root down, and the streams of parts located by
// relationship type or Id.
//
//   TOPCContainer pkg;
//   pkg.OpenRead(std::make_shared<FileSource>(path));
//   TOPCItem* doc = pkg.findByType(pkg.root(), officeRelationshipType("officeDocument"));
//   auto stream = pkg.openPart(*doc);           // inflates as it is read
//   TOPCItem* styles = pkg.findByType(*doc, officeRelationshipType("styles"));
//
// Threading: one container per thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "package/byte_stream.h"
#include "package/zip_archive.h"

namespace lorvane {

namespace opc {
inline constexpr std::string_view kOfficeRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// The same in the Strict form of the formats: relationship types and r: attributes.
inline constexpr std::string_view kStrictOfficeRelationshipsNamespace =
    "http://purl.oclc.org/ooxml/officeDocument/relationships";
inline constexpr std::string_view kPackageRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kContentTypesNamespace =
    "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr std::string_view kCorePropertiesType =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline constexpr std::string_view kContentTypesPart = "[Content_Types].xml";
inline constexpr std::string_view kRootType = "__ROOT__";

// Bounds on what a package may make us hold or follow.
inline constexpr int kMaxRelationships = 250000;
inline constexpr int kMaxRelationshipDepth = 64;
inline constexpr int kMaxContentTypes = 250000;
}  // namespace opc

// The transitional relationship type ".../officeDocument/2006/relationships/<suffix>".
std::string officeRelationshipType(std::string_view suffix);
// The Strict one, "http://purl.oclc.org/ooxml/officeDocument/relationships/<suffix>".
std::string strictOfficeRelationshipType(std::string_view suffix);

class TOPCContainer;

// One relationship: a node of the tree whose root is the package itself.
class TOPCItem {
 public:
  TOPCContainer* FOwner = nullptr;
  TOPCItem* FParent = nullptr;  // nullptr for the root
  int FIndex = 0;               // position among the parent's children
  std::string id;               // relationship Id
  std::string FType;            // relationship type; "__ROOT__" for the root
  std::string FPath;            // the Target up to its last "/"
  std::string FName;            // the Target after its last "/" (external: the whole Target)
  int FTargetMode = 1;          // 1 internal, 0 external
  std::u16string FText;         // text content of the Relationship element
  std::vector<std::unique_ptr<TOPCItem>> FChilds;  // in document order
  bool FCheckedOut = false;                        // its part has been handed out

  bool isExternal() const { return FTargetMode == 0; }
  // The part name in the archive, without a leading "/" (resolves "../" and absolute
  // targets against the ancestors).
  std::string AbsoluteTarget() const;
  // The folder of AbsoluteTarget(); empty at the package root.
  std::string AbsolutePath() const;
  // The part holding this item's own relationships ("_rels/.rels" for the root).
  std::string relationshipPartName() const;
  // The first child with this Id (ASCII case-insensitive); nullptr when none. Looked
  // up by hash once an item has many children (a workbook may list tens of thousands
  // of sheets, each looked up by its Id).
  TOPCItem* childById(std::string_view id) const;

 private:
  mutable std::unordered_map<std::string, TOPCItem*> childIndex_;  // lowercased Id -> first
  mutable std::size_t indexedChilds_ = 0;  // FChilds[0, indexedChilds_) are in childIndex_
};

struct TOPC_ContentTypes {
  struct Entry {
    std::string key;  // Extension (Default) or PartName with a leading "/" (Override)
    std::string contentType;
  };
  std::vector<Entry> defaults;
  std::vector<Entry> overrides;
  // ASCII-lowercased key -> index in defaults / overrides: a package may hold a quarter
  // of a million entries, each checked against those before it.
  std::unordered_map<std::string, std::size_t> defaultIndex;
  std::unordered_map<std::string, std::size_t> overrideIndex;

  // Back to the built-in defaults (rels, xml, bin, vml and the common image formats).
  void reset();
  void addDefault(std::string extension, std::string contentType);
  void addOverride(std::string partName, std::string contentType);
  // The content type of a part name (with or without "/"): its Override, else the
  // Default of its extension; empty when neither exists.
  std::string Find(std::string_view partName) const;
};

class TOPCContainer {
 public:
  TOPCContainer();
  virtual ~TOPCContainer();

  // Opens the archive, reads "[Content_Types].xml" and the relationship tree.
  // Throws PackageError or XmlError.
  virtual void OpenRead(std::shared_ptr<const RandomAccessSource> source);
  virtual void Close();
  bool isOpen() const { return open_; }

  TOPCItem& root() { return root_; }
  const TXLSZipArchive& archive() const { return archive_; }
  const TOPC_ContentTypes& contentTypes() const { return contentTypes_; }

  // The one child of parent with this type; nullptr when none. More than one raises
  // "OPC: only one item of type %s excpected".
  TOPCItem* findByType(const TOPCItem& parent, std::string_view type) const;
  // All children of parent with this type, in document order.
  std::vector<TOPCItem*> findAllByType(const TOPCItem& parent, std::string_view type) const;
  // The child of parent with this Id; nullptr when none. When expectedType is given and
  // the child has another type, raises "OPC Item is not of excpected type "%s"".
  TOPCItem* findById(const TOPCItem& parent, std::string_view id,
                     std::string_view expectedType = {}) const;
  // A stream over an internal item's part; the item is checked out. Raises "Can not
  // find file %s in ZIP" when the archive lacks the part.
  std::unique_ptr<InputStream> openPart(TOPCItem& item);

 protected:
  // The archive member of an internal item's part; -1 when the archive lacks it.
  int memberOf(const TOPCItem& item) const { return archive_.Find(item.AbsoluteTarget()); }

 private:
  // One Relationship element of a relationship part, as read.
  struct Relationship {
    std::string id, type, path, name;
    int targetMode = 1;
    std::u16string text;
  };
  using RelationshipList = std::vector<Relationship>;

  void readContentTypes();
  void readRelationships(TOPCItem& item, std::vector<std::string>& branch, int depth);
  const RelationshipList& relationshipPart(int member, const std::string& key);

  TXLSZipArchive archive_;
  TOPC_ContentTypes contentTypes_;
  TOPCItem root_;
  bool open_ = false;
  int itemCount_ = 0;
  // Each relationship part read once, by ASCII-lowercased part name: a part reached
  // along many paths (a diamond of parts) gives its relationships to each of them.
  std::unordered_map<std::string, RelationshipList> relationshipParts_;
};

}  // namespace lorvane
