// An OpenDocument file as the readers see it: either a package (a ZIP archive with
// "mimetype", "content.xml" and "META-INF/manifest.xml") or a flat XML file whose root
// element is office:document. Either way the readers want one stream of XML that holds
// the document body: "content.xml", or the flat file itself.
//
// Threading: one document per thread.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "package/byte_stream.h"
#include "package/zip_archive.h"

namespace lorvane::opendocument {

// Every error of the OpenDocument readers; the message says why the file cannot be read.
class OdfError : public ReaderError {
 public:
  // Without a kind of its own, the file is taken to be damaged.
  explicit OdfError(const std::string& message,
                    std::optional<FailureKind> kind = FailureKind::kDamaged)
      : ReaderError(message, kind) {}
};

// The namespaces of the names the readers look at, with the prefixes they read as.
inline constexpr const char* kOfficeNamespace = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
inline constexpr const char* kTextNamespace = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
inline constexpr const char* kTableNamespace = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
inline constexpr const char* kDrawNamespace = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";
inline constexpr const char* kSvgNamespace =
    "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0";
inline constexpr const char* kManifestNamespace =
    "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";

class OdfDocument {
 public:
  // The document in source, or nothing when the bytes are no OpenDocument file at all
  // (another kind of ZIP archive, a compound file, text). Throws OdfError for an
  // OpenDocument file that cannot be read: encrypted, or damaged.
  static std::optional<OdfDocument> open(std::shared_ptr<const RandomAccessSource> source);

  OdfDocument(OdfDocument&&) noexcept;
  OdfDocument& operator=(OdfDocument&&) noexcept;
  ~OdfDocument();

  // The media type the package names in its "mimetype" member, or a flat file in its
  // root's office:mimetype (empty when it names none).
  const std::string& mimeType() const { return mimeType_; }
  bool isFlat() const { return flat_; }

  // The XML that holds the body: "content.xml" (inflated as it is read) or the flat file.
  std::unique_ptr<InputStream> openContent() const;
  // The package's styles.xml (its master pages' headers and footers), or nullptr for a
  // flat file (which holds them in the one XML) or a package without one.
  std::unique_ptr<InputStream> openStyles() const;

 private:
  OdfDocument() = default;

  std::shared_ptr<const RandomAccessSource> source_;
  std::unique_ptr<TXLSZipArchive> archive_;  // packages only
  int content_ = -1;                         // member index of content.xml
  std::string mimeType_;
  bool flat_ = false;
};

}  // namespace lorvane::opendocument
