#include "opendocument/odf_package.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "opendocument/opendocument_messages.h"
#include "package/xml_tokenizer.h"

namespace lorvane::opendocument {
namespace {

namespace msg = opendocument_messages;

constexpr std::string_view kOdfMediaTypePrefix = "application/vnd.oasis.opendocument.";
// A "mimetype" member longer than this is no media type.
constexpr std::size_t kMaxMimeTypeBytes = 256;
// Bytes of the manifest read; a real one is a few kilobytes.
constexpr std::size_t kMaxManifestBytes = std::size_t{16} << 20;

// A forward stream over a whole random-access source (a flat file).
class SourceStream : public InputStream {
 public:
  explicit SourceStream(std::shared_ptr<const RandomAccessSource> source)
      : source_(std::move(source)) {}
  std::size_t read(void* buffer, std::size_t n) override {
    std::size_t got = source_->readAt(offset_, buffer, n);
    offset_ += got;
    return got;
  }

 private:
  std::shared_ptr<const RandomAccessSource> source_;
  std::uint64_t offset_ = 0;
};

bool startsWith(const RandomAccessSource& source, std::string_view magic) {
  char head[8];
  return source.size() >= magic.size() && magic.size() <= sizeof head &&
         source.readAt(0, head, magic.size()) == magic.size() &&
         std::memcmp(head, magic.data(), magic.size()) == 0;
}

// A flat file opens (after an optional byte-order mark, blanks, the XML declaration,
// comments and a document type declaration, however long) with an office:document
// root in the office namespace; it may be written in UTF-8 or UTF-16.
// When it is one, mimeType receives the root's office:mimetype.
bool looksFlat(std::shared_ptr<const RandomAccessSource> source, std::string& mimeType) {
  unsigned char head[4] = {};
  std::size_t got = source->readAt(0, head, sizeof head);
  std::size_t p = got >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF ? 3 : 0;
  const bool utf16 =
      got >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF) ||
                   (head[0] == '<' && head[1] == 0) || (head[0] == 0 && head[1] == '<'));
  // Anything else must start with markup, after blanks: no other file is read through.
  if (!utf16) {
    char first[256];
    std::size_t n = source->readAt(p, first, sizeof first);
    std::string_view h(first, n);
    std::size_t at = h.find_first_not_of(" \t\r\n");
    if (at == std::string_view::npos || h[at] != '<') return false;
  }
  SourceStream stream(std::move(source));
  TXMLTokenizer tok(stream);
  tok.setCanonicalPrefix(kOfficeNamespace, "office");
  try {
    if (tok.next() != TXMLTokenizer::Token::StartTag || !tok.name().is("office:document"))
      return false;
    if (const XmlAttribute* type = tok.findAttribute("office:mimetype")) {
      std::string scratch;
      mimeType = xmlAttributeUtf8(type->raw, scratch);
    }
    return true;
  } catch (const XmlError&) {
    return false;  // no XML: not ours to judge
  }
}

std::string readMimeType(const TXLSZipArchive& archive) {
  int i = archive.Find("mimetype");
  if (i < 0 || archive.file(static_cast<std::size_t>(i)).uncompressedSize > kMaxMimeTypeBytes)
    return {};
  try {
    auto in = archive.openMember(static_cast<std::size_t>(i));
    std::string type = readWholeStream(*in, kMaxMimeTypeBytes, "mimetype");
    while (!type.empty() && (type.back() == '\n' || type.back() == '\r' || type.back() == ' '))
      type.pop_back();
    return type;
  } catch (const std::exception&) {
    return {};  // a damaged mimetype member does not decide anything
  }
}

// True when the manifest marks content.xml as encrypted (it then carries
// manifest:encryption-data). A manifest that cannot be read decides nothing: the
// content itself then shows whether it is readable.
bool manifestSaysEncrypted(const TXLSZipArchive& archive) {
  int i = archive.Find("META-INF/manifest.xml");
  if (i < 0) return false;
  try {
    auto in = archive.openMember(static_cast<std::size_t>(i));
    std::string bytes = readWholeStream(*in, kMaxManifestBytes, "manifest");
    MemoryInputStream stream(bytes);
    TXMLTokenizer tok(stream);
    tok.setCanonicalPrefix(kManifestNamespace, "manifest");
    bool inContentEntry = false;
    for (;;) {
      TXMLTokenizer::Token t = tok.next();
      if (t == TXMLTokenizer::Token::End) return false;
      if (t == TXMLTokenizer::Token::EndTag) {
        if (tok.name().is("manifest:file-entry")) inContentEntry = false;
        continue;
      }
      if (tok.name().is("manifest:file-entry")) {
        const XmlAttribute* path = tok.findAttribute("manifest:full-path");
        inContentEntry = path && (path->raw == "content.xml" || path->raw == "/content.xml");
      } else if (inContentEntry && tok.name().is("manifest:encryption-data")) {
        return true;
      }
    }
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

OdfDocument::OdfDocument(OdfDocument&&) noexcept = default;
OdfDocument& OdfDocument::operator=(OdfDocument&&) noexcept = default;
OdfDocument::~OdfDocument() = default;

std::optional<OdfDocument> OdfDocument::open(std::shared_ptr<const RandomAccessSource> source) {
  OdfDocument doc;
  if (startsWith(*source, "PK\x03\x04")) {
    auto archive = std::make_unique<TXLSZipArchive>();
    try {
      archive->loadFromSource(source);
    } catch (const PackageError&) {
      return std::nullopt;  // not a readable ZIP archive: not ours to judge
    }
    if (archive->endRecordOffset() < 0)
      throw OdfError(std::string(msg::kDamaged) + msg::kNoDirectory);
    doc.mimeType_ = readMimeType(*archive);
    bool odfType = doc.mimeType_.compare(0, kOdfMediaTypePrefix.size(), kOdfMediaTypePrefix) == 0;
    doc.content_ = archive->Find("content.xml");
    // Neither the media type nor the body of an OpenDocument package: some other package.
    if (!odfType && doc.content_ < 0) return std::nullopt;
    if (manifestSaysEncrypted(*archive) ||
        (doc.content_ >= 0 && archive->file(static_cast<std::size_t>(doc.content_)).encrypted()))
      throw OdfError(msg::kPasswordProtected, FailureKind::kEncrypted);
    if (doc.content_ < 0) throw OdfError(std::string(msg::kDamaged) + msg::kNoContent);
    doc.archive_ = std::move(archive);
  } else if (looksFlat(source, doc.mimeType_)) {
    doc.flat_ = true;
  } else {
    return std::nullopt;
  }
  doc.source_ = std::move(source);
  return doc;
}

std::unique_ptr<InputStream> OdfDocument::openStyles() const {
  if (flat_) return nullptr;
  const int styles = archive_->Find("styles.xml");
  if (styles < 0) return nullptr;
  return archive_->openMember(static_cast<std::size_t>(styles));
}

std::unique_ptr<InputStream> OdfDocument::openContent() const {
  if (flat_) return std::make_unique<SourceStream>(source_);
  return archive_->openMember(static_cast<std::size_t>(content_));
}

}  // namespace lorvane::opendocument
