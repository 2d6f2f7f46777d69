/*
 * Drives a tree of handler objects from a token stream, and converts XML texts to numbers and
 * booleans. Parse lets the current element choose the handler for each start tag, gives that
 * handler the attributes, and tells the parent when the tag ends. The converters stand apart from
 * it: the numeric ones return false on a malformed text and then leave the caller's value as it
 * was.
 */
#include "spreadsheet/xlsx/xml_parser.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "spreadsheet/xlsx/ascii_case.h"

namespace lorvane {

TXMLElement& xmlSkipElement() {
  static TXMLSkipElement skip;
  return skip;
}

void TXMLParser::Parse(TXMLTokenizer& tok, TXMLElement& root) {
  struct Frame {
    TXMLElement* parent;
    bool known;
  };
  // The tokenizer bounds the depth, so the stack is bounded too.
  std::vector<Frame> stack;
  TXMLElement* current = &root;
  for (;;) {
    switch (tok.next()) {
      case TXMLTokenizer::Token::StartTag: {
        // A null child means the element is not handled: current stays, so tags nested inside it
        // are offered to the same handler.
        TXMLElement* child = current->HandleElement(tok);
        // Unhandled elements get a frame too, so that end tags stay paired with their start tags.
        stack.push_back({current, child != nullptr});
        if (child) {
          child->AssignAttributes(tok);
          current = child;
        }
        break;
      }
      case TXMLTokenizer::Token::EndTag: {
        if (stack.empty()) break;
        Frame frame = stack.back();
        stack.pop_back();
        TXMLElement* ended = current;
        current = frame.parent;
        if (frame.known) current->AfterChild(*ended);
        break;
      }
      case TXMLTokenizer::Token::End:
        return;
    }
  }
}

bool parseXmlInteger(std::string_view text, std::int32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= text.size()) return false;
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return false;
    }
    v = v * base + d;
    // Checked after each digit, which keeps v far from overflowing 64 bits however long the text
    // is.
    if (v > 0xFFFFFFFFLL) return false;
  }
  if (base == 10) {
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<std::int32_t>(v);
  } else {
    // Hexadecimal texts name the 32 bits themselves.
    std::int32_t bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    // So "$FFFFFFFF" gives -1 and "-x10" gives -16.
    value = negative ? -bits : bits;
  }
  return true;
}

// Any other text, the empty one included, is false rather than an error.
bool xmlBoolean(std::string_view text) {
  std::string lower = asciiLower(text);
  return lower == "true" || lower == "1" || lower == "t";
}

bool parseXmlDouble(std::string_view text, double& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // from_chars refuses a leading plus, so it is dropped first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  // from_chars would also take "inf" and "nan"; a cell value never means those.
  std::size_t first = text.front() == '-' ? 1 : 0;
  if (first >= text.size() || !((text[first] >= '0' && text[first] <= '9') || text[first] == '.'))
    return false;
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be consumed: "1.5x" fails, and so does a value out of range such as
  // "1e999".
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace lorvane
