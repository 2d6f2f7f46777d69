// The element-parser framework over TXMLTokenizer: one object per kind of element,
// which hands out the objects for its children and takes its own attributes and text.
// The driver keeps the stack of open elements; no tree is built.
//
// Rules every parser follows:
// - HandleElement gets the tokenizer on a child's start tag and returns the object for
//   that child, or nullptr for a name it does not know: the element itself then stays
//   current, so the unknown element's children are offered to it in turn.
// - AssignAttributes gets the tokenizer on the element's own start tag (attributes and
//   text).
// - afterChild runs on the parent when a child it handed out has ended.
// Names are compared as the tokenizer reports them (canonical prefixes).
//
// Threading: parser objects belong to one thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "package/xml_tokenizer.h"

namespace lorvane {

class TXMLElement {
 public:
  virtual ~TXMLElement() = default;
  virtual TXMLElement* HandleElement(TXMLTokenizer& /*tok*/) { return nullptr; }
  virtual void AssignAttributes(TXMLTokenizer& /*tok*/) {}
  virtual void afterChild(TXMLElement& /*child*/) {}
  // For an element with readsRaw() set: called while it is current and the
  // innermost open element, before each token. It may take whole children straight from the
  // tokenizer's raw bytes (rawPending/rawSkip), with exactly the effect the events of those
  // children would have had, and leaves the rest to the events.
  virtual void readRaw(TXMLTokenizer& /*tok*/) {}
  bool readsRaw() const { return readsRaw_; }

 protected:
  bool readsRaw_ = false;
};

// Takes an element and everything inside it without looking at any of it: for known
// elements whose content does not matter, so that their children are not offered to
// the parent.
class XmlSkipElement final : public TXMLElement {
 public:
  TXMLElement* HandleElement(TXMLTokenizer&) override { return this; }
};
TXMLElement& xmlSkipElement();

class TXMLParser {
 public:
  // Runs the tokenizer to the end of the part, starting with root current (the root
  // object's HandleElement receives the document element).
  static void parse(TXMLTokenizer& tok, TXMLElement& root);
};

// Value conversions shared by all parsers.
// Integer: decimal, or hexadecimal after "$", "x", "X" or "0x"; leading spaces and a
// sign allowed; false when the text is not a 32-bit number.
bool parseXmlInteger(std::string_view text, std::int32_t& value);
inline std::int32_t xmlInteger(std::string_view text) {
  std::int32_t v = 0;
  return parseXmlInteger(text, v) ? v : 0;
}
// Boolean: "true", "1" or "t" in any case; anything else is false.
bool xmlBoolean(std::string_view text);
// Decimal number with "." as the decimal separator whatever the user's settings, and
// an optional exponent; false when the text is not a finite number.
bool parseXmlDouble(std::string_view text, double& value);
inline double xmlDouble(std::string_view text) {
  double v = 0;
  return parseXmlDouble(text, v) ? v : 0;
}

}  // namespace lorvane
