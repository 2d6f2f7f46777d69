// The XML tokenizer: every tag of arbitrary bytes with its attributes, values and
// text decoded, under the namespace prefixes the workbook reader registers. Fed in
// small reads so that tags straddle the tokenizer's buffer refills.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "package/xml_tokenizer.h"

namespace {

// Hands out the bytes a few at a time (the piece size comes from the input).
class TrickleStream : public lorvane::InputStream {
 public:
  TrickleStream(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  std::size_t read(void* buffer, std::size_t n) override {
    std::size_t k = std::min({n, piece_, bytes_.size() - pos_});
    std::memcpy(buffer, bytes_.data() + pos_, k);
    pos_ += k;
    return k;
  }

 private:
  std::string_view bytes_;
  std::size_t piece_;
  std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvane;
  if (size < 1) return 0;
  std::size_t piece = data[0] < 128 ? 1 + data[0] * 512u : 65536;
  TrickleStream in(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), piece);
  TXMLTokenizer tok(in);
  tok.setCanonicalPrefix("http://schemas.openxmlformats.org/spreadsheetml/2006/main", "");
  tok.setCanonicalPrefix("http://schemas.openxmlformats.org/officeDocument/2006/relationships",
                         "r");
  tok.setCanonicalPrefix("http://schemas.openxmlformats.org/wordprocessingml/2006/main", "w");
  std::string scratch;
  std::u16string text;
  try {
    for (int tags = 0; tags < 1000000; ++tags) {
      TXMLTokenizer::Token t = tok.next();
      if (t == TXMLTokenizer::Token::End) break;
      if (tok.depth() > TXMLTokenizer::kMaxDepth) __builtin_trap();
      (void)tok.name().qualified();
      if (t != TXMLTokenizer::Token::StartTag) continue;
      for (const XmlAttribute& a : tok.attributes()) {
        (void)a.name.qualified();
        text.clear();
        appendXmlAttributeValue(a.raw, text);
        (void)xmlAttributeUtf8(a.raw, scratch);
      }
      (void)tok.findAttribute("r:id");
      if (tok.hasText()) {
        text.clear();
        tok.appendText(text);
        (void)tok.textUtf8(scratch);
      }
    }
  } catch (const XmlError&) {
  } catch (const PackageError&) {
  }
  return 0;
}
