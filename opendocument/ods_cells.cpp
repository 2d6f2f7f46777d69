/*
 * Walks the body XML tag by tag, announcing a sheet at its start tag and giving a cell's text to
 * the sink at the cell's end tag. startTag() and endTag() share three depth marks (skipped
 * element, cell, paragraph) that decide what a tag means where it stands. Cell text gathers in one
 * reused buffer; cells of a repeated row are also kept, and endRow() replays them for the further
 * rows.
 */
#include "opendocument/ods_cells.h"

#include <algorithm>
#include <string>
#include <vector>

#include "opendocument/odf_package.h"
#include "opendocument/odf_paragraph_text.h"
#include "opendocument/opendocument_messages.h"
#include "package/package_messages.h"
#include "package/xml_parser.h"
#include "package/xml_tokenizer.h"
#include "platform/text_units.h"

namespace lorvane::opendocument {
namespace {

// Repeat counts beyond any sheet size are damage; they are cut here so that positions
// stay far from overflow.
constexpr std::int64_t kMaxRepeat = std::int64_t{1} << 24;
// Text of one row kept for its repetitions; a longer row is given once.
constexpr std::size_t kMaxKeptRowText = std::size_t{16} << 20;

// A missing attribute, zero or a negative number counts as 1, so each cell or row moves the
// position on; 20000000 is cut to 16777216.
std::int64_t repeatCount(const TXMLTokenizer& tok, std::string_view attribute) {
  const XmlAttribute* a = tok.findAttribute(attribute);
  if (!a) return 1;
  return std::clamp<std::int64_t>(xmlInteger(a->raw), 1, kMaxRepeat);
}

// Owns its text, because the buffer it came from is emptied before the next cell is read.
struct KeptCell {
  std::int64_t column;
  std::int64_t repeat;
  std::u16string text;
};

class CellReader {
 public:
  CellReader(InputStream& content, OdsCellSink& sink)
      : tok_(content), sink_(sink), unit_(noSink_), paragraph_(unit_) {
    // Done before the first token is read: the names compared below carry fixed prefixes such as
    // table: and draw:.
    registerOdfNamespaces(tok_);
  }

  void run() {
    for (;;) {
      TXMLTokenizer::Token t = tok_.next();
      if (t == TXMLTokenizer::Token::End) return;
      if (t == TXMLTokenizer::Token::EndTag)
        endTag();
      else
        startTag();
    }
  }

 private:
  bool inCell() const { return cellDepth_ > 0; }

  void startTag() {
    if (skipDepth_) return;
    const XmlName& name = tok_.name();
    if (isSkippedElement(name) || (inCell() && name.prefix == "draw")) {
      skipDepth_ = tok_.depth();
      return;
    }
    if (inCell()) {
      if (isParagraph(name)) {
        if (paragraphDepth_ == 0) {
          // Empty paragraphs count too: an empty one followed by "b" gives a line feed and then
          // "b".
          if (paragraphs_++ > 0) unit_.append(u'\n');
          paragraphDepth_ = tok_.depth();
          paragraph_.begin(tok_);
        }
      } else if (paragraphDepth_) {
        paragraph_.startTag(tok_);
      }
      // Tags inside a cell stop here, so a table nested in a cell starts no sheet or row and
      // leaves the position alone.
      return;
    }
    if (name.is("table:table")) {
      if (++sheets_ > kMaxSheets)
        throw OdfError(formatMessage(opendocument_messages::kTooManySheets, kMaxSheets),
                       FailureKind::kTooLarge);
      std::u16string sheetName;
      if (const XmlAttribute* a = tok_.findAttribute("table:name"))
        appendXmlAttributeValue(a->raw, sheetName);
      // The view points into a local string: the sink can use it only during the call.
      sink_.sheet(sheetName);
      row_ = 0;
    } else if (name.is("table:table-row")) {
      column_ = 0;
      rowRepeat_ = repeatCount(tok_, "table:number-rows-repeated");
      kept_.clear();
      keptText_ = 0;
    } else if (name.is("table:table-cell") || name.is("table:covered-table-cell")) {
      cellDepth_ = tok_.depth();
      cellRepeat_ = repeatCount(tok_, "table:number-columns-repeated");
      paragraphs_ = 0;
      unit_.discard();
      stringValue_.clear();
      if (const XmlAttribute* a = tok_.findAttribute("office:string-value"))
        appendXmlAttributeValue(a->raw, stringValue_);
    }
  }

  void endTag() {
    const XmlName& name = tok_.name();
    if (skipDepth_) {
      if (tok_.depth() != skipDepth_) return;
      skipDepth_ = 0;
      // The open paragraph is told of the skipped element's end as of any other inner end tag;
      // only what lay inside is dropped.
      if (paragraphDepth_) paragraph_.tail(tok_);
      return;
    }
    if (inCell()) {
      if (paragraphDepth_ && tok_.depth() == paragraphDepth_) {
        paragraph_.end();
        paragraphDepth_ = 0;
      } else if (tok_.depth() == cellDepth_) {
        endCell();
      } else if (paragraphDepth_) {
        paragraph_.tail(tok_);
      }
      return;
    }
    if (name.is("table:table-row")) endRow();
  }

  void endCell() {
    cellDepth_ = 0;
    const std::u16string& text = unit_.empty() ? stringValue_ : unit_.text();
    if (!text.empty()) {
      giveCell(row_, column_, cellRepeat_, text);
      // Tested per cell: one that would pass the limit is not kept, but a later, shorter one may
      // be.
      if (rowRepeat_ > 1 && keptText_ + text.size() <= kMaxKeptRowText) {
        kept_.push_back({column_, cellRepeat_, text});
        keptText_ += text.size();
      }
    }
    // Empty cells advance too: one repeated 3 times from column 0 puts the next cell at column 3.
    column_ += cellRepeat_;
    unit_.discard();
  }

  void endRow() {
    // Starts at 1 because the first row went out as it was read. For 3 rows with one cell repeated
    // twice, this gives 4 copies, and giveCell() has already given the first row's second
    // position.
    for (std::int64_t r = 1; r < rowRepeat_ && budget_ > 0; ++r)
      for (const KeptCell& c : kept_) giveCopies(row_ + r, c.column, 0, c.repeat, c.text);
    row_ += rowRepeat_;
  }

  // The cell at its first position, and at the others while the budget lasts.
  void giveCell(std::int64_t row, std::int64_t column, std::int64_t repeat,
                const std::u16string& text) {
    // Not charged to the budget, so a text appears at least once even when no copies are left.
    sink_.cell(row, column, text);
    giveCopies(row, column, 1, repeat, text);
  }
  // Positions column + from .. column + repeat - 1 of a row, each paid from the budget.
  void giveCopies(std::int64_t row, std::int64_t column, std::int64_t from, std::int64_t repeat,
                  const std::u16string& text) {
    for (std::int64_t c = from; c < repeat && budget_ > 0; ++c, --budget_)
      sink_.cell(row, column + c, text);
  }

  TXMLTokenizer tok_;
  OdsCellSink& sink_;
  // Members are built in declaration order: unit_ is constructed from this and paragraph_ from
  // unit_, so the three must stay in this order.
  TextUnitSink noSink_ = [](std::u16string_view) { return false; };
  TextUnitBuffer unit_;  // the text of the cell being read
  ParagraphText paragraph_;
  std::u16string stringValue_;
  // In the three depth fields 0 means "not inside one"; otherwise they hold the tokenizer depth of
  // the element's start tag, which its end tag must match.
  int skipDepth_ = 0;
  int cellDepth_ = 0;
  int paragraphDepth_ = 0;
  int paragraphs_ = 0;  // paragraphs of the cell so far
  int sheets_ = 0;
  std::int64_t row_ = 0, column_ = 0;
  std::int64_t rowRepeat_ = 1, cellRepeat_ = 1;
  // Shared by all sheets of one reading; a new sheet does not refill it.
  std::int64_t budget_ = kMaxRepeatedCells;
  std::vector<KeptCell> kept_;  // the cells of a repeated row
  std::size_t keptText_ = 0;
};

}  // namespace

void readOdsCells(InputStream& content, OdsCellSink& sink) {
  CellReader(content, sink).run();
}

}  // namespace lorvane::opendocument
