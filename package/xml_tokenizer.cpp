#include "package/xml_tokenizer.h"

#include <algorithm>
#include <cstring>

#include "package/ascii_case.h"
#include "package/package_messages.h"
#include "package/utf16_stream.h"
#include "platform/text_codec.h"

namespace lorvane {

namespace msg = package_messages;

namespace {

constexpr std::size_t kNpos = std::string_view::npos;

inline bool isXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The five predefined references; 0 for any other name.
char16_t namedReference(std::string_view name) {
  if (name == "lt") return u'<';
  if (name == "gt") return u'>';
  if (name == "amp") return u'&';
  if (name == "apos") return u'\'';
  if (name == "quot") return u'"';
  return 0;
}

// The code of a numeric reference's digits ("x4F60" or "20320"); -1 when they do not
// form a number of a Unicode character.
long numericReference(std::string_view digits) {
  int base = 10;
  if (!digits.empty() && digits[0] == 'x') {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return -1;
  long code = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return -1;
    }
    code = code * base + d;
    if (code > 0x10FFFF) return -1;
  }
  return code;
}

void appendCodePoint(long code, std::u16string& out) {
  if (code < 0x10000) {
    out.push_back(static_cast<char16_t>(code));
  } else {
    code -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
  }
}

// A named reference is a name up to ";"; an ampersand followed by white space or
// another ampersand before any ";" is a plain ampersand.
bool looksLikeName(std::string_view ref) {
  for (char c : ref)
    if (isXmlSpace(c) || c == '&' || c == '<') return false;
  return true;
}

// Shared by text and attribute values: in attribute values numeric references and
// unknown names are dropped; in text numeric references become their character (or
// "_" when the digits are no number) and unknown names are dropped.
void decodeReferences(std::string_view raw, std::u16string& out, bool attribute) {
  std::size_t i = 0;
  const std::size_t n = raw.size();
  while (i < n) {
    std::size_t amp = raw.find('&', i);
    if (amp == kNpos) {
      appendUtf8AsUtf16(raw.substr(i), out);
      return;
    }
    if (amp > i) appendUtf8AsUtf16(raw.substr(i, amp - i), out);
    std::size_t semi = raw.find(';', amp + 1);
    if (semi == kNpos) {  // no reference can follow
      appendUtf8AsUtf16(raw.substr(amp), out);
      return;
    }
    std::string_view ref = raw.substr(amp + 1, semi - amp - 1);
    if (!ref.empty() && ref[0] == '#') {
      if (!attribute) {
        long code = numericReference(ref.substr(1));
        if (code < 0) {
          out.push_back(u'_');
        } else {
          appendCodePoint(code, out);
        }
      }
      i = semi + 1;
      continue;
    }
    if (!looksLikeName(ref)) {
      out.push_back(u'&');
      i = amp + 1;
      continue;
    }
    if (char16_t ch = namedReference(ref)) out.push_back(ch);
    i = semi + 1;
  }
}

}  // namespace

void appendXmlText(std::string_view raw, std::u16string& out) {
  decodeReferences(raw, out, false);
}

void appendXmlAttributeValue(std::string_view raw, std::u16string& out) {
  decodeReferences(raw, out, true);
}

std::u16string xmlAttributeValue(std::string_view raw) {
  std::u16string out;
  appendXmlAttributeValue(raw, out);
  return out;
}

std::string_view xmlAttributeUtf8(std::string_view raw, std::string& scratch) {
  // Values are mostly a few bytes: a plain loop, not a library search.
  bool plain = true;
  for (char c : raw) plain &= c != '&';
  if (plain) return raw;
  scratch = utf16ToUtf8(xmlAttributeValue(raw));
  return scratch;
}

TXMLTokenizer::TXMLTokenizer(InputStream& in)
    : in_(&in), buf_(new char[kInitialBuffer]), cap_(kInitialBuffer) {}

void TXMLTokenizer::setCanonicalPrefix(std::string_view namespaceUri, std::string_view prefix) {
  canonical_.emplace_back(std::string(namespaceUri), std::string(prefix));
}

// Reads one more piece, first moving the current construct (from pos_ on) to the start
// of the buffer. Offsets relative to pos_ stay valid. False at the end of the stream.
bool TXMLTokenizer::more() {
  if (eof_) return false;
  if (!started_) return firstRead();
  if (pos_ > 0) {
    std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  // One tag may not run on for more than 1 MB, a tag with its text for more than 32 MB.
  if (end_ >= (inText_ ? kMaxTextStretch : kMaxStretch)) {
    if (inText_)
      throw XmlError(
          formatMessage(msg::kTextTooLong, static_cast<long long>(kMaxTextStretch >> 20)),
          FailureKind::kTooLarge);
    throw XmlError(msg::kUnexpectedEnd);
  }
  if (cap_ - end_ < kReadPiece) {
    // Doubling keeps the copying of a long text linear in its length.
    std::size_t grown = std::min(std::max(cap_ + kInitialBuffer, cap_ * 2),
                                 (inText_ ? kMaxTextStretch : kMaxStretch) + kReadPiece);
    std::unique_ptr<char[]> bigger(new char[grown]);
    std::memcpy(bigger.get(), buf_.get(), end_);
    buf_ = std::move(bigger);
    cap_ = grown;
  }
  std::size_t got = in_->read(buf_.get() + end_, std::min(kReadPiece, cap_ - end_));
  if (got == 0) {
    eof_ = true;
    return false;
  }
  end_ += got;
  bytesRead_ += got;
  return true;
}

// The first piece of the part, from which its encoding is told: a byte-order mark, or
// the first character "<" written in two (or four) bytes.
bool TXMLTokenizer::firstRead() {
  started_ = true;
  while (end_ < 4) {
    std::size_t got = in_->read(buf_.get() + end_, kReadPiece - end_);
    if (got == 0) break;
    end_ += got;
  }
  const auto* b = reinterpret_cast<const unsigned char*>(buf_.get());
  const bool four = end_ >= 4;
  std::size_t mark = 0;
  bool utf16 = false, bigEndian = false;
  if ((four && b[0] == 0 && b[1] == 0 &&
       ((b[2] == 0xFE && b[3] == 0xFF) || (b[2] == 0 && b[3] == '<'))) ||
      (four && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) ||
      (four && b[0] == '<' && b[1] == 0 && b[2] == 0 && b[3] == 0)) {
    throw XmlError(formatMessage(msg::kUnsupportedEncoding, "UTF-32"), FailureKind::kUnsupported);
  }
  if (end_ >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
    utf16 = bigEndian = true;
    mark = 2;
  } else if (end_ >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    utf16 = true;
    mark = 2;
  } else if (four && b[0] == '<' && b[1] == 0 && b[2] != 0 && b[3] == 0) {
    utf16 = true;
  } else if (four && b[0] == 0 && b[1] == '<' && b[2] == 0 && b[3] != 0) {
    utf16 = bigEndian = true;
  }
  if (utf16) {
    transcoder_ = std::make_unique<Utf16ToUtf8Stream>(
        *in_, bigEndian, std::string_view(buf_.get() + mark, end_ - mark));
    in_ = transcoder_.get();
    end_ = 0;
    return more();
  }
  if (end_ == 0) {
    eof_ = true;
    return false;
  }
  bytesRead_ += end_;
  return true;
}

// Makes the byte at pos_ + rel available; false when the stream ends first.
bool TXMLTokenizer::ensure(std::size_t rel) {
  while (end_ - pos_ <= rel)
    if (!more()) return false;
  return true;
}

std::size_t TXMLTokenizer::findByte(std::size_t rel, char c) {
  for (;;) {
    if (pos_ + rel < end_) {
      const void* hit = std::memchr(buf_.get() + pos_ + rel, c, end_ - pos_ - rel);
      if (hit) return static_cast<const char*>(hit) - (buf_.get() + pos_);
      rel = end_ - pos_;
    }
    if (!more()) return kNpos;
  }
}

std::size_t TXMLTokenizer::findText(std::size_t rel, std::string_view marker) {
  for (;;) {
    std::string_view data(buf_.get() + pos_, end_ - pos_);
    std::size_t hit = data.find(marker, rel);
    if (hit != kNpos) return hit;
    if (data.size() >= marker.size()) rel = std::max(rel, data.size() - marker.size() + 1);
    if (!more()) return kNpos;
  }
}

// Skips, without keeping, everything up to and including marker.
bool TXMLTokenizer::skipPast(std::string_view marker) {
  for (;;) {
    std::string_view data(buf_.get() + pos_, end_ - pos_);
    std::size_t hit = data.find(marker);
    if (hit != kNpos) {
      pos_ += hit + marker.size();
      return true;
    }
    pos_ = end_ - std::min(data.size(), marker.size() - 1);
    if (!more()) return false;
  }
}

// A document type declaration runs to the ">" outside quotes and outside its internal
// subset. Comments and processing instructions of the subset are skipped whole (an
// apostrophe in them opens no quote). Its entity declarations are not used.
bool TXMLTokenizer::skipDoctype() {
  char quote = 0;
  int brackets = 0;
  for (;;) {
    while (pos_ < end_) {
      char c = buf_[pos_];
      if (!quote && brackets > 0 && c == '<') {
        if (!ensure(3)) return false;
        if (buf_[pos_ + 1] == '!' && buf_[pos_ + 2] == '-' && buf_[pos_ + 3] == '-') {
          pos_ += 4;
          if (!skipPast("-->")) return false;
          continue;
        }
        if (buf_[pos_ + 1] == '?') {
          pos_ += 2;
          if (!skipPast("?>")) return false;
          continue;
        }
      }
      ++pos_;
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        if (brackets > 0) --brackets;
      } else if (c == '>' && brackets == 0) {
        return true;
      }
    }
    if (!more()) return false;
  }
}

bool TXMLTokenizer::skipToLessThan() {
  for (;;) {
    const void* hit = std::memchr(buf_.get() + pos_, '<', end_ - pos_);
    if (hit) {
      pos_ = static_cast<const char*>(hit) - buf_.get();
      sawLessThan_ = true;
      return true;
    }
    pos_ = end_;
    if (!more()) {
      if (!sawLessThan_ && bytesRead_ >= 3) throw XmlError(msg::kNoLessThan);
      return false;
    }
  }
}

std::string_view TXMLTokenizer::rawPending(std::size_t want) {
  if (pendingEnd_) return {};
  pos_ += nextRel_;
  nextRel_ = 0;
  if (closePending_) {
    popNamespaces();
    --depth_;
    closePending_ = false;
  }
  attributes_.clear();
  segments_.clear();
  // more() may grow the buffer only for a stretch of half its size or more.
  want = std::min(want, kReadPiece);
  while (end_ - pos_ < want && more()) {
  }
  return std::string_view(buf_.get() + pos_, end_ - pos_);
}

TXMLTokenizer::Token TXMLTokenizer::next() {
  pos_ += nextRel_;
  nextRel_ = 0;
  if (closePending_) {
    popNamespaces();
    --depth_;
    closePending_ = false;
  }
  if (pendingEnd_) {  // the end of an element written <x/>
    pendingEnd_ = false;
    closePending_ = true;
    attributes_.clear();
    segments_.clear();
    return Token::EndTag;
  }
  attributes_.clear();
  segments_.clear();
  for (;;) {
    if (!skipToLessThan()) return Token::End;
    if (!ensure(1)) throw XmlError(msg::kUnexpectedEnd);
    const char c = buf_[pos_ + 1];
    if (c == '!') {
      if (ensure(3) && buf_[pos_ + 2] == '-' && buf_[pos_ + 3] == '-') {
        pos_ += 4;
        if (!skipPast("-->")) return Token::End;
      } else if (ensure(8) && std::memcmp(buf_.get() + pos_, "<![CDATA[", 9) == 0) {
        // A CDATA section that follows an end tag is mixed content, not element text.
        pos_ += 9;
        if (!skipPast("]]>")) return Token::End;
      } else if (ensure(8) && std::memcmp(buf_.get() + pos_, "<!DOCTYPE", 9) == 0) {
        pos_ += 9;
        if (!skipDoctype()) return Token::End;
      } else {
        pos_ += 2;
        if (!skipPast("-->")) return Token::End;
      }
      continue;
    }
    if (c == '?') {
      readProcessingInstruction();
      continue;
    }
    if (c == '/') {
      if (depth_ == 0) {  // no element is open: nothing can end
        std::size_t gt = findByte(2, '>');
        if (gt == kNpos) throw XmlError(msg::kUnexpectedEnd);
        pos_ += gt + 1;
        continue;
      }
      readEndTag();
      closePending_ = true;
      return Token::EndTag;
    }
    readStartTag();
    return Token::StartTag;
  }
}

void TXMLTokenizer::readProcessingInstruction() {
  std::size_t close = findText(2, "?>");
  if (close == kNpos) throw XmlError(msg::kUnexpectedEnd);
  const char* p = buf_.get() + pos_;
  std::size_t nameEnd = 2;
  while (nameEnd < close && !isXmlSpace(p[nameEnd])) ++nameEnd;
  if (std::string_view(p + 2, nameEnd - 2) == "xml") {
    attributes_.clear();
    parseAttributes(nameEnd, close);
    for (const XmlAttribute& a : attributes_) {
      if (a.written != "encoding") continue;
      const std::string encoding = asciiLower(a.raw);
      // The bytes themselves said whether the part is UTF-16: UTF-8 and UTF-16 are
      // both read, whichever the declaration names.
      const bool readable = encoding == "utf-8" || encoding == "utf-16" || encoding == "utf-16le" ||
                            encoding == "utf-16be";
      if (!readable)
        throw XmlError(formatMessage(msg::kUnsupportedEncoding, a.raw), FailureKind::kUnsupported);
    }
    attributes_.clear();
  }
  pos_ += close + 2;
}

void TXMLTokenizer::readEndTag() {
  std::size_t gt = findByte(2, '>');
  if (gt == kNpos) throw XmlError(msg::kUnexpectedEnd);
  const char* p = buf_.get() + pos_;
  std::size_t nameEnd = 2;
  while (nameEnd < gt && !isXmlSpace(p[nameEnd])) ++nameEnd;
  writtenName_ = std::string_view(p + 2, nameEnd - 2);
  setName(writtenName_, name_);
  selfClosing_ = false;
  nextRel_ = gt + 1;
}

void TXMLTokenizer::readStartTag() {
  // Find the tag's ">": quotes open an attribute value only right after "=", and a
  // value may hold ">" and line breaks.
  std::size_t rel = 1;
  bool slash = false;
  char prev = 0;
  for (bool found = false; !found;) {
    const char* b = buf_.get() + pos_;
    std::size_t n = end_ - pos_;
    while (rel < n) {
      const char c = b[rel];
      if (c == '>') {
        found = true;
        break;
      }
      if ((c == '"' || c == '\'') && prev == '=') {
        const void* close = std::memchr(b + rel + 1, c, n - rel - 1);
        if (close) {
          rel = static_cast<const char*>(close) - b + 1;
        } else {
          std::size_t at = findByte(rel + 1, c);  // may move the buffer
          if (at == kNpos) throw XmlError(msg::kUnexpectedEnd);
          rel = at + 1;
          b = buf_.get() + pos_;
          n = end_ - pos_;
        }
        prev = c;
        continue;
      }
      if (c == '/') slash = true;
      prev = c;
      ++rel;
    }
    if (!found && !more()) throw XmlError(msg::kUnexpectedEnd);
  }
  const std::size_t gt = rel;

  if (slash) {
    nextRel_ = gt + 1;
  } else {
    // The element's text: character data and CDATA sections up to the next other tag.
    std::size_t k = gt + 1;
    inText_ = true;
    struct TextEnd {
      bool& flag;
      ~TextEnd() { flag = false; }
    } textEnd{inText_};
    for (;;) {
      std::size_t lt = findByte(k, '<');
      if (lt == kNpos) {  // the part ends inside the text
        std::size_t e = end_ - pos_;
        if (e > k) segments_.push_back({k, e - k, false});
        nextRel_ = e;
        break;
      }
      if (lt > k) segments_.push_back({k, lt - k, false});
      if (ensure(lt + 8) && std::memcmp(buf_.get() + pos_ + lt, "<![CDATA[", 9) == 0) {
        std::size_t close = findText(lt + 9, "]]>");
        if (close == kNpos) throw XmlError(msg::kUnexpectedEnd);
        segments_.push_back({lt + 9, close - (lt + 9), true});
        k = close + 3;
        continue;
      }
      nextRel_ = lt;
      break;
    }
  }

  // The buffer no longer moves until the next call: take the views now.
  const char* p = buf_.get() + pos_;
  std::size_t nameEnd = 1;
  while (nameEnd < gt && !isXmlSpace(p[nameEnd])) ++nameEnd;
  std::size_t nameLength = nameEnd - 1;
  if (nameLength > 0 && p[nameEnd - 1] == '/') --nameLength;
  writtenName_ = std::string_view(p + 1, nameLength);
  parseAttributes(nameEnd, gt);

  if (++depth_ > kMaxDepth) throw XmlError(formatMessage(msg::kNestedTooDeep, kMaxDepth));
  applyNamespaces();
  setName(writtenName_, name_);
  for (XmlAttribute& a : attributes_) {
    std::size_t colon = a.written.rfind(':');
    if (colon == kNpos) {
      a.name = XmlName{{}, a.written};  // unprefixed attributes are in no namespace
    } else {
      a.name = XmlName{resolvePrefix(a.written.substr(0, colon)), a.written.substr(colon + 1)};
    }
  }
  selfClosing_ = slash;
  pendingEnd_ = slash;
}

// name="value" or name='value', no white space around "="; anything else is skipped.
void TXMLTokenizer::parseAttributes(std::size_t from, std::size_t to) {
  const char* p = buf_.get() + pos_;
  std::size_t i = from;
  while (i < to) {
    char c = p[i];
    if (isXmlSpace(c) || c == '/' || c == '?') {
      ++i;
      continue;
    }
    std::size_t nameStart = i;
    while (i < to && !isXmlSpace(p[i]) && p[i] != '=' && p[i] != '/') ++i;
    if (i + 1 < to && p[i] == '=' && (p[i + 1] == '"' || p[i + 1] == '\'')) {
      const char quote = p[i + 1];
      std::size_t valueStart = i + 2;
      std::size_t valueEnd = valueStart;
      while (valueEnd < to && p[valueEnd] != quote) ++valueEnd;
      attributes_.push_back(XmlAttribute{{},
                                         std::string_view(p + nameStart, i - nameStart),
                                         std::string_view(p + valueStart, valueEnd - valueStart)});
      i = valueEnd + 1;
    } else if (i < to && (p[i] == '=' || p[i] == '/')) {
      ++i;
    }
  }
}

void TXMLTokenizer::applyNamespaces() {
  bool changed = false;
  for (const XmlAttribute& a : attributes_) {
    if (a.written.empty() || a.written[0] != 'x') continue;
    std::string_view prefix;
    if (a.written == "xmlns") {
      prefix = {};
    } else if (a.written.size() > 6 && a.written.substr(0, 6) == "xmlns:") {
      prefix = a.written.substr(6);
    } else {
      continue;
    }
    std::string scratch;
    std::string_view uri = xmlAttributeUtf8(a.raw, scratch);
    Binding b{depth_, std::string(prefix), false, {}};
    for (const auto& [ns, canonical] : canonical_) {
      if (ns == uri) {
        b.mapped = true;
        b.canonical = canonical;
        break;
      }
    }
    bindings_.push_back(std::move(b));
    changed = true;
  }
  if (changed) defaultPrefix_ = resolvePrefix({});
}

void TXMLTokenizer::popNamespaces() {
  if (bindings_.empty() || bindings_.back().depth < depth_) return;
  while (!bindings_.empty() && bindings_.back().depth >= depth_) bindings_.pop_back();
  defaultPrefix_ = resolvePrefix({});
}

std::string_view TXMLTokenizer::resolvePrefix(std::string_view written) const {
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
    if (it->prefix == written) return it->mapped ? std::string_view(it->canonical) : written;
  }
  return written;
}

void TXMLTokenizer::setName(std::string_view written, XmlName& out) const {
  std::size_t colon = written.rfind(':');
  if (colon == kNpos) {
    out.prefix = defaultPrefix_;
    out.local = written;
  } else {
    out.prefix = resolvePrefix(written.substr(0, colon));
    out.local = written.substr(colon + 1);
  }
}

const XmlAttribute* TXMLTokenizer::findAttribute(std::string_view qname) const {
  for (const XmlAttribute& a : attributes_)
    if (a.name.is(qname)) return &a;
  return nullptr;
}

void TXMLTokenizer::appendText(std::u16string& out) const {
  const char* p = buf_.get() + pos_;
  for (const Segment& s : segments_) {
    std::string_view bytes(p + s.begin, s.length);
    if (s.cdata) {
      appendUtf8AsUtf16(bytes, out);
    } else {
      appendXmlText(bytes, out);
    }
  }
}

std::u16string TXMLTokenizer::text() const {
  std::u16string out;
  appendText(out);
  return out;
}

std::string_view TXMLTokenizer::textUtf8(std::string& scratch) const {
  if (segments_.empty()) return {};
  const char* p = buf_.get() + pos_;
  if (segments_.size() == 1) {
    std::string_view bytes(p + segments_[0].begin, segments_[0].length);
    if (segments_[0].cdata || bytes.find('&') == kNpos) return bytes;
  }
  scratch = utf16ToUtf8(text());
  return scratch;
}

}  // namespace lorvane
