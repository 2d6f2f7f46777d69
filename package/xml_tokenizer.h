// A small, non-validating, streaming XML tokenizer over the raw UTF-8 bytes of a part.
// It pulls input in 32 KB pieces into a 64 KB buffer that grows only while one start
// tag with its text (or one end tag) does not fit: a tag may take at most 1 MB, its
// text at most 32 MB; a longer stretch is an error. Nothing else of the part is held.
//
// Encodings: a part in UTF-16, told by its byte-order mark or, without one, by its
// first character "<" in two bytes, is read through a transcoder to UTF-8, so the rest
// of the tokenizer and everything it hands out stay UTF-8. Its declaration may then say
// UTF-16. Any other declared encoding fails the part ("Unsupported encoding of xml"),
// except UTF-16 declared over 8-bit bytes (a known slip of some writers, whose bytes
// are UTF-8): those bytes are read as they are. UTF-32 fails the part too.
//
// Names: a tag's name is split at its last ":" into prefix and local name. Prefixes
// bound (by xmlns declarations in scope) to a namespace registered with
// setCanonicalPrefix() are reported as that namespace's canonical prefix, so documents
// that use another prefix for a known namespace read like the usual spelling. Names
// without a prefix, and prefixes bound to unregistered namespaces, read as written.
//
// Text: the character data that directly follows a start tag, up to the next tag,
// comment or processing instruction; CDATA sections in it are part of it. Text after
// an end tag (mixed content) is not reported. Text and attribute values are decoded
// only on request.
//
// Threading: one tokenizer per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "package/byte_stream.h"

namespace lorvane {

struct XmlName {
  std::string_view prefix;  // canonical prefix; empty when none
  std::string_view local;

  // Compares with a qualified name such as "r:id" or "c".
  bool is(std::string_view qname) const {
    if (prefix.empty()) return local == qname;
    return qname.size() == prefix.size() + 1 + local.size() &&
           qname.compare(0, prefix.size(), prefix) == 0 && qname[prefix.size()] == ':' &&
           qname.compare(prefix.size() + 1, local.size(), local) == 0;
  }
  std::string qualified() const {
    return prefix.empty() ? std::string(local) : std::string(prefix) + ":" + std::string(local);
  }
};

struct XmlAttribute {
  XmlName name;
  std::string_view written;  // the name as in the document
  std::string_view raw;      // the value between the quotes, not decoded
};

class TXMLTokenizer {
 public:
  enum class Token { StartTag, EndTag, End };

  static constexpr std::size_t kInitialBuffer = 65536;
  static constexpr std::size_t kReadPiece = 32768;
  static constexpr std::size_t kMaxStretch = 1048576;
  static constexpr std::size_t kMaxTextStretch = std::size_t{32} << 20;
  static constexpr int kMaxDepth = 512;

  explicit TXMLTokenizer(InputStream& in);
  TXMLTokenizer(const TXMLTokenizer&) = delete;
  TXMLTokenizer& operator=(const TXMLTokenizer&) = delete;

  // Before the first next(): names in namespaceUri read with this prefix ("" for none).
  void setCanonicalPrefix(std::string_view namespaceUri, std::string_view prefix);

  // The next start or end tag. A tag written <x/> gives a start tag and then its end
  // tag. End tags are not compared with the open element; one with no open element is
  // skipped. Throws XmlError on malformed or hostile input.
  Token next();

  // The current tag (start or end).
  const XmlName& name() const { return name_; }
  std::string_view writtenName() const { return writtenName_; }
  // Depth of the current element; the root element is 1.
  int depth() const { return depth_; }
  bool selfClosing() const { return selfClosing_; }

  // Start tags only.
  std::span<const XmlAttribute> attributes() const { return attributes_; }
  const XmlAttribute* findAttribute(std::string_view qname) const;
  bool hasText() const { return !segments_.empty(); }
  void appendText(std::u16string& out) const;
  std::u16string text() const;
  // The text as UTF-8: the bytes themselves when nothing needs decoding, else decoded
  // into scratch.
  std::string_view textUtf8(std::string& scratch) const;

  // Bytes read from the stream so far.
  std::uint64_t bytesRead() const { return bytesRead_; }

  // Direct reading, for a parser that recognises simple, complete elements in the
  // raw bytes itself and hands everything else to next(). rawPending() first
  // finishes the current token as the next call to next() would (after it, the
  // current tag's name, attributes and text are gone), then returns the unread
  // bytes held in the buffer, reading more while fewer than want are held and the
  // stream goes on. It returns nothing while the end tag of a start tag written
  // <x/> is still to be reported. The view is valid until the next call.
  std::string_view rawPending(std::size_t want);
  // True when rawPending() holds everything that is left of the stream.
  bool rawAtEnd() const { return eof_; }
  // Marks the first n bytes of rawPending() as read. The caller vouches that they
  // hold only whole elements and the text around them, and no namespace
  // declaration: depth and namespace bindings stay as they are.
  void rawSkip(std::size_t n) { pos_ += n; }
  // How a name written with this prefix reads (its canonical prefix, or as
  // written); for attribute names. Unprefixed element names read with
  // defaultPrefix().
  std::string_view readPrefix(std::string_view written) const { return resolvePrefix(written); }
  std::string_view defaultPrefix() const { return defaultPrefix_; }
  // True when the open element at the current depth declared namespaces (its end
  // tag takes them back).
  bool declaresNamespaces() const { return !bindings_.empty() && bindings_.back().depth >= depth_; }

 private:
  struct Binding {
    int depth;
    std::string prefix;
    bool mapped;
    std::string canonical;
  };
  struct Segment {
    std::size_t begin;  // relative to pos_
    std::size_t length;
    bool cdata;
  };

  bool more();
  bool firstRead();
  bool ensure(std::size_t rel);
  std::size_t findByte(std::size_t rel, char c);
  std::size_t findText(std::size_t rel, std::string_view marker);
  bool skipPast(std::string_view marker);
  bool skipDoctype();
  bool skipToLessThan();
  void readProcessingInstruction();
  void readEndTag();
  void readStartTag();
  void parseAttributes(std::size_t from, std::size_t to);
  void applyNamespaces();
  void popNamespaces();
  std::string_view resolvePrefix(std::string_view written) const;
  void setName(std::string_view written, XmlName& out) const;

  InputStream* in_;  // the part's stream, or the transcoder over it
  std::unique_ptr<InputStream> transcoder_;
  bool started_ = false;  // the first bytes were read and their encoding told
  std::unique_ptr<char[]> buf_;
  std::size_t cap_ = 0;
  std::size_t pos_ = 0;      // start of the current construct
  std::size_t end_ = 0;      // end of the data in the buffer
  std::size_t nextRel_ = 0;  // where the next token starts, relative to pos_
  bool eof_ = false;
  bool sawLessThan_ = false;
  bool inText_ = false;  // reading a start tag's text: the buffer may hold kMaxTextStretch
  std::uint64_t bytesRead_ = 0;

  int depth_ = 0;
  bool pendingEnd_ = false;    // a <x/> start tag was reported; its end tag comes next
  bool closePending_ = false;  // an end tag was reported; leave the element on the next call
  bool selfClosing_ = false;
  XmlName name_;
  std::string_view writtenName_;
  std::vector<XmlAttribute> attributes_;
  std::vector<Segment> segments_;
  std::vector<Binding> bindings_;
  std::string_view defaultPrefix_;  // what an unprefixed element name reads as
  std::vector<std::pair<std::string, std::string>> canonical_;  // namespace -> prefix
};

// Decoding of element text and attribute values (exposed for the tests and for parts
// read whole).
void appendXmlText(std::string_view raw, std::u16string& out);
void appendXmlAttributeValue(std::string_view raw, std::u16string& out);
std::u16string xmlAttributeValue(std::string_view raw);
// An attribute value as UTF-8: the raw bytes when they hold no reference, else decoded
// into scratch.
std::string_view xmlAttributeUtf8(std::string_view raw, std::string& scratch);

}  // namespace lorvane
