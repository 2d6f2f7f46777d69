#include "package/xml_parser.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "package/ascii_case.h"

namespace lorvane {

TXMLElement& xmlSkipElement() {
  static XmlSkipElement skip;
  return skip;
}

void TXMLParser::parse(TXMLTokenizer& tok, TXMLElement& root) {
  struct Frame {
    TXMLElement* parent;
    bool known;
  };
  // The tokenizer bounds the depth, so the stack is bounded too.
  std::vector<Frame> stack;
  TXMLElement* current = &root;
  for (;;) {
    // Only while the current element is the innermost open one: inside an unknown
    // child, end tags belong to that child.
    if (current->readsRaw() && (stack.empty() || stack.back().known)) current->readRaw(tok);
    switch (tok.next()) {
      case TXMLTokenizer::Token::StartTag: {
        TXMLElement* child = current->HandleElement(tok);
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
        if (frame.known) current->afterChild(*ended);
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
    if (v > 0xFFFFFFFFLL) return false;
  }
  if (base == 10) {
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<std::int32_t>(v);
  } else {
    // Hexadecimal texts name the 32 bits themselves.
    std::int32_t bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    value = negative ? -bits : bits;
  }
  return true;
}

bool xmlBoolean(std::string_view text) {
  return text == "1" || asciiEqualNoCase(text, "t") || asciiEqualNoCase(text, "true");
}

namespace {

// The usual shape of a number in a sheet: an optional "-", digits, optionally "."
// and more digits, at most 19 digits in all. When the digits form an integer m
// below 2^53 and there are k <= 22 decimals, m and 10^k are both exact doubles and
// one IEEE division rounds m / 10^k correctly: the same double as the general
// conversion, without its cost. False (value untouched) for any other text.
bool parseSimpleDecimal(std::string_view text, double& value) {
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  std::uint64_t m = 0;
  int digits = 0;
  const char* const first = p;
  while (p != end && static_cast<unsigned char>(*p - '0') <= 9) {
    m = m * 10 + static_cast<unsigned>(*p - '0');
    ++p;
  }
  if (p == first) return false;
  digits = static_cast<int>(p - first);
  int decimals = 0;
  if (p != end && *p == '.') {
    const char* const fraction = ++p;
    while (p != end && static_cast<unsigned char>(*p - '0') <= 9) {
      m = m * 10 + static_cast<unsigned>(*p - '0');
      ++p;
    }
    decimals = static_cast<int>(p - fraction);
    if (decimals == 0) return false;
    digits += decimals;
  }
  if (p != end || digits > 19 || m >= (std::uint64_t{1} << 53) || decimals > 22) return false;
  double v = static_cast<double>(m);
  if (decimals > 0) v /= kPowersOfTen[decimals];
  value = negative ? -v : v;
  return true;
}

}  // namespace

bool parseXmlDouble(std::string_view text, double& value) {
  if (parseSimpleDecimal(text, value)) return true;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  // from_chars would also take "inf" and "nan"; a cell value never means those.
  std::size_t first = text.front() == '-' ? 1 : 0;
  if (first >= text.size() || !((text[first] >= '0' && text[first] <= '9') || text[first] == '.'))
    return false;
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace lorvane
