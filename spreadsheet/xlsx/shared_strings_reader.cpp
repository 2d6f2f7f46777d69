/*
 * Fills the shared string table from the sst part, one entry for each si item in file order.
 * SstElement takes items holding a single t straight from the raw bytes; rich text and other forms
 * go through RstElement, and afterChild adds the result. Cells refer to strings by position, so an
 * empty item must still add its entry.
 */
#include "spreadsheet/xlsx/shared_strings_reader.h"

#include <string>
#include <string_view>

#include "spreadsheet/xlsx/raw_scan.h"
#include "spreadsheet/xlsx/rich_text_element.h"

namespace lorvane::xlsx {

namespace {

class SstElement : public TXMLElement {
 public:
  SstElement(TXLSSharedStrings& sst, const MemoryBudget& budget) : sst_(sst), budget_(budget) {
    readsRaw_ = true;
  }
  // si elements holding one t, read as the events read them: the t text,
  // trimmed unless t carries xml:space, becomes the next string.
  void readRaw(TXMLTokenizer& tok) override {
    // xml:space is told by its written name only while "xml" reads as written.
    const bool xmlPrefixAsWritten = tok.readPrefix("xml") == "xml";
    readRawChildren(tok, [&](const char* p, const char* end) -> std::size_t {
      constexpr std::string_view kPlain = "<si><t>";
      constexpr std::string_view kPreserved = "<si><t xml:space=\"preserve\">";
      const std::string_view at(p, static_cast<std::size_t>(end - p));
      bool trimmed = true;
      std::size_t from;
      if (at.starts_with(kPlain)) {
        from = kPlain.size();
      } else if (xmlPrefixAsWritten && at.starts_with(kPreserved)) {
        from = kPreserved.size();
        trimmed = false;
      } else {
        // Nothing has been added at this point, so the events can read the same item from its
        // start.
        return 0;
      }
      // With the text ab after the 7-byte plain opening, lt is 9 and the lambda returns 9 + 9 = 18
      // bytes.
      const std::size_t lt = at.find('<', from);
      constexpr std::string_view kClose = "</t></si>";
      if (lt == std::string_view::npos || at.compare(lt, kClose.size(), kClose) != 0) return 0;
      // The buffer is reused and appendXmlText adds to it.
      text_.clear();
      appendXmlText(at.substr(from, lt - from), text_);
      if (trimmed) trimText(text_);
      sst_.FileAddString(text_);
      budget_.check(sst_, 0);
      return lt + kClose.size();
    });
  }
  TXMLElement* HandleElement(TXMLTokenizer& tok) override {
    if (!tok.name().is("si")) return nullptr;
    // One RstElement serves all items; old runs would otherwise leak into the next string.
    si_.reset();
    return &si_;
  }
  void afterChild(TXMLElement&) override {
    if (si_.rich()) {
      sst_.AddFormattedString(si_.text(), si_.runs());
    } else {
      sst_.FileAddString(si_.text());
    }
    budget_.check(sst_, 0);
  }

 private:
  TXLSSharedStrings& sst_;
  const MemoryBudget& budget_;
  RstElement si_;
  std::u16string text_;
};

}  // namespace

void readSharedStringsPart(InputStream& part, TXLSSharedStrings& sst, const MemoryBudget& budget) {
  SstElement element(sst, budget);
  PartRoot root("sst", element);
  parsePart(part, root);
}

}  // namespace lorvane::xlsx
