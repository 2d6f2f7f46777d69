#include "office/word_binary.h"

#include <algorithm>
#include <map>
#include <vector>

#include "office/field_codes.h"
#include "office/main_text.h"
#include "office/office_messages.h"
#include "office/rtf_reader.h"
#include "office/word_stories.h"
#include "platform/byte_cursor.h"
#include "platform/text_codec.h"

namespace lorvane::office {
namespace {

constexpr std::uint16_t kIdentWord8 = 0xA5EC;  // Word 97 and later
constexpr std::uint16_t kIdentWord6 = 0xA5DC;  // Word 6.0 and Word 95
// Word 6.0 and Word 95 as a Chinese, Japanese or Korean Word writes them: the same
// file information block under identifiers of their own, the text in a double-byte
// code page.
constexpr std::uint16_t kIdentWord6FarEast = 0xA697;
constexpr std::uint16_t kIdentWord95FarEast = 0xA699;

bool isWord6Ident(std::uint16_t ident) {
  return ident == kIdentWord6 || ident == kIdentWord6FarEast || ident == kIdentWord95FarEast;
}
constexpr std::uint16_t kFirstWord8Fib = 0x00C1;

constexpr std::uint16_t kFlagComplex = 0x0004;
constexpr std::uint16_t kFlagEncrypted = 0x0100;
constexpr std::uint16_t kFlagWhichTable = 0x0200;

// Index of the piece table (Clx) and the font table among the fc/lcb pairs; the
// same in Word 6 and Word 97 file information blocks.
constexpr std::size_t kPairClx = 33;
constexpr std::size_t kPairSttbfffn = 15;
// Word 6 file information block: fixed offsets.
constexpr std::size_t kW6FcMin = 0x18;
constexpr std::size_t kW6CcpText = 0x34;
constexpr std::size_t kW6Pairs = 0x58;

// Bounds on what a file can make us do. The text itself is bounded by
// kMaxMainTextChars; a length field beyond this one is damage, not a long text.
constexpr std::uint32_t kMaxCharacters = 256u << 20;
constexpr std::size_t kMaxPieces = 1u << 20;
constexpr std::size_t kMaxPrcBlocks = 1u << 20;
constexpr std::size_t kMaxFieldDepth = 64;

[[noreturn]] void damaged(const std::string& why) {
  throw DocumentError(std::string(office_messages::kDamaged) + why);
}

struct Piece {
  std::uint32_t cpStart;
  std::uint32_t cpEnd;
  std::uint32_t fc;  // byte offset in the WordDocument stream
  bool compressed;   // 8-bit characters
};

// The piece table (PlcPcd) inside a Clx: the Prc blocks of property changes come
// first and are skipped.
std::vector<Piece> readPieceTable(ByteCursor clx, bool word8) {
  std::size_t blocks = 0;
  while (!clx.atEnd()) {
    std::uint8_t clxt = clx.u8();
    if (clxt == 0x01) {
      if (++blocks > kMaxPrcBlocks) damaged("too many property blocks in the piece table");
      std::uint16_t cb = clx.u16();
      clx.skip(cb);
      continue;
    }
    if (clxt != 0x02) damaged("the piece table has an unknown block type");
    std::uint32_t lcb = clx.u32();
    if (lcb < 4 || lcb > clx.remaining()) damaged("the piece table length runs past its stream");
    ByteCursor plc = clx.sub(lcb);
    // (n + 1) character positions of 4 bytes, then n piece descriptors of 8 bytes.
    if ((lcb - 4) % 12 != 0) damaged("the piece table has a broken size");
    std::size_t n = (lcb - 4) / 12;
    if (n > kMaxPieces) damaged("the piece table has too many pieces");
    std::vector<std::uint32_t> cps(n + 1);
    for (auto& cp : cps) cp = plc.u32();
    std::vector<Piece> pieces;
    pieces.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      plc.u16();  // flags of the piece
      std::uint32_t fc = plc.u32();
      plc.u16();  // prm
      Piece p{cps[i], cps[i + 1], fc, true};
      if (word8) {
        p.compressed = (fc & 0x40000000u) != 0;
        p.fc = p.compressed ? (fc & 0x3FFFFFFFu) / 2 : (fc & 0x3FFFFFFFu);
      }
      if (p.cpEnd < p.cpStart) damaged("the piece table is out of order");
      pieces.push_back(p);
    }
    return pieces;
  }
  damaged("the piece table is missing");
}

// Turns the stored characters into the searched text: field instructions out,
// results in, cell ends as "\r\a", optional hyphens out. Refuses a text that grows
// past kMaxMainTextChars.
class TextBuilder {
 public:
  // reserve is a hint only: callers bound it by the stream that holds the characters,
  // never by a length field alone.
  explicit TextBuilder(std::size_t reserve) { out_.reserve(std::min(reserve, kMaxMainTextChars)); }

  void put(std::u16string_view chars) {
    std::size_t i = 0;
    while (i < chars.size()) {
      if (fields_.empty()) {
        // Outside fields, the run up to the next mark is text as it stands.
        std::size_t j = i;
        while (j < chars.size() && !isMark(chars[j])) ++j;
        out_.append(chars.substr(i, j - i));
        if (j == chars.size()) break;
        i = j;
      }
      put(chars[i++]);
    }
    requireMainTextFits(out_.size());
  }

  std::u16string take() { return std::move(out_); }

 private:
  static bool isMark(char16_t c) {
    return c == 0x07 || c == 0x13 || c == 0x14 || c == 0x15 || c == 0x1F;
  }

  void put(char16_t c) {
    switch (c) {
      case 0x13:  // field begin: its instruction follows
        if (fields_.size() < kMaxFieldDepth) fields_.emplace_back();
        return;
      case 0x14:  // field separator: the result follows
        if (!fields_.empty()) fields_.back().inResult = true;
        return;
      case 0x15:  // field end
        if (!fields_.empty()) {
          OpenField field = std::move(fields_.back());
          fields_.pop_back();
          // A field without a result that shows its instruction's text (EQ).
          if (!field.inResult && isEqField(field.instruction)) {
            for (char16_t shown : eqFieldText(field.instruction)) add(shown);
          }
        }
        return;
      default:
        break;
    }
    add(c);
  }

  // A character where it lands: the main text, or the instruction of the innermost
  // field that is in its instruction (a nested field's result is part of it).
  void add(char16_t c) {
    for (std::size_t k = fields_.size(); k-- > 0;) {
      if (fields_[k].inResult) continue;
      std::u16string& instruction = fields_[k].instruction;
      if (instruction.size() < kMaxFieldInstructionChars) instruction.push_back(c);
      return;
    }
    if (c == 0x07) {
      out_ += u"\r\a";
    } else if (c != 0x1F) {
      out_.push_back(c);
    }
  }

  struct OpenField {
    bool inResult = false;  // past its separator
    std::u16string instruction;
  };

  std::u16string out_;
  std::vector<OpenField> fields_;
};

void appendPiece(std::span<const std::uint8_t> doc, const Piece& p, std::uint32_t cpLimit,
                 int codePage, TextBuilder& out, std::u16string& scratch,
                 std::uint32_t cpFrom = 0) {
  std::uint32_t end = std::min(p.cpEnd, cpLimit);
  std::uint32_t start = std::max(p.cpStart, cpFrom);
  if (start >= end) return;
  std::size_t count = end - start;
  std::size_t width = p.compressed ? 1 : 2;
  std::size_t fc = p.fc + std::size_t{start - p.cpStart} * width;
  if (p.fc > doc.size() || fc > doc.size() || count > (doc.size() - fc) / width)
    damaged("a text piece lies outside the document stream");
  auto bytes = doc.subspan(fc, count * width);
  // A step at a time, so that a text past the bound is refused before it is held;
  // a double-byte character cut by a step waits for the next one.
  constexpr std::size_t kStepBytes = std::size_t{1} << 20;
  const TextEncoding encoding = p.compressed ? TextEncoding::kCodePage : TextEncoding::kUtf16Le;
  while (!bytes.empty()) {
    std::size_t n = std::min(bytes.size(), kStepBytes);
    scratch.clear();
    n = appendDecoded(bytes.first(n), encoding, codePage, n == bytes.size(), scratch);
    bytes = bytes.subspan(n);
    out.put(scratch);
  }
}

// The code page of a Word 6/95 language identifier, 0 when it gives none beyond
// the Western one.
int codePageOfLanguage(std::uint16_t lid) {
  switch (lid & 0x03FF) {
    case 0x19:
    case 0x22:
    case 0x02:
    case 0x23:
    case 0x1C:
    case 0x2F:
      return 1251;
    case 0x05:
    case 0x15:
    case 0x0E:
    case 0x18:
    case 0x1B:
    case 0x24:
    case 0x1A:
      return 1250;
    case 0x08:
      return 1253;
    case 0x1F:
      return 1254;
    case 0x0D:
      return 1255;
    case 0x01:
      return 1256;
    case 0x25:
    case 0x26:
    case 0x27:
      return 1257;
    case 0x04:
      return lid == 0x0804 || lid == 0x1004 ? 936 : 950;
    case 0x11:
      return 932;
    case 0x12:
      return 949;
    case 0x1E:
      return 874;
    default:
      return 0;
  }
}

// Word 6/95 keep 8-bit text in the character set of each run's font. Without the
// run formatting, the document's language decides; failing that, the one
// non-Western character set its font table uses most.
int word6CodePage(ByteCursor& doc, std::uint16_t lid, std::size_t pairs) {
  if (int cp = codePageOfLanguage(lid)) return cp;
  try {
    std::uint32_t fc = doc.u32At(pairs + kPairSttbfffn * 8);
    std::uint32_t lcb = doc.u32At(pairs + kPairSttbfffn * 8 + 4);
    if (lcb < 2 || fc > doc.size() || lcb > doc.size() - fc) return 1252;
    ByteCursor table(doc.data().subspan(fc, lcb));
    std::uint16_t total = table.u16();
    ByteCursor fonts =
        table.sub(std::min<std::size_t>(total > 2 ? total - 2 : 0, table.remaining()));
    std::map<int, int> counts;
    for (int guard = 0; !fonts.atEnd() && guard < 4096; ++guard) {
      std::uint8_t cbFfnM1 = fonts.u8();
      ByteCursor ffn = fonts.sub(std::min<std::size_t>(cbFfnM1, fonts.remaining()));
      if (ffn.size() < 4) break;
      int charset = ffn.u8At(3);
      if (charset != 0 && charset != 2 && charset != 255)
        ++counts[codePageOfCharset(charset, 1252)];
    }
    int best = 1252, bestCount = 0;
    for (auto [cp, n] : counts)
      if (n > bestCount) best = cp, bestCount = n;
    return best;
  } catch (const TruncatedDataError&) {
    return 1252;
  }
}

std::u16string word6Text(ByteCursor& doc, std::uint16_t flags, std::uint16_t lid) {
  std::uint32_t fcMin = doc.u32At(kW6FcMin);
  std::uint32_t ccpText = doc.u32At(kW6CcpText);
  if (ccpText > kMaxCharacters) damaged("the text length is out of range");
  int codePage = word6CodePage(doc, lid, kW6Pairs);
  std::vector<Piece> pieces;
  if (flags & kFlagComplex) {
    // A fast-saved document: its piece table sits in the document stream.
    std::uint32_t fcClx = doc.u32At(kW6Pairs + kPairClx * 8);
    std::uint32_t lcbClx = doc.u32At(kW6Pairs + kPairClx * 8 + 4);
    if (fcClx > doc.size() || lcbClx > doc.size() - fcClx)
      damaged("the piece table lies outside the document stream");
    pieces = readPieceTable(ByteCursor(doc.data().subspan(fcClx, lcbClx)), false);
  } else {
    pieces.push_back(Piece{0, ccpText, fcMin, true});
  }
  TextBuilder out(std::min<std::size_t>(ccpText, doc.size()));
  std::u16string scratch;
  for (const Piece& p : pieces) appendPiece(doc.data(), p, ccpText, codePage, out, scratch);
  return out.take();
}

std::u16string word8Text(ByteCursor& doc, std::uint16_t flags, const StreamSource& streams,
                         StoryMarks* stories) {
  // FibBase (32 bytes), then the counted arrays of 16-bit values, 32-bit values
  // and fc/lcb pairs.
  doc.seek(32);
  std::uint16_t csw = doc.u16();
  doc.skip(std::size_t{csw} * 2);
  std::uint16_t cslw = doc.u16();
  std::size_t rgLw = doc.position();
  if (cslw < 4) damaged("the file information block is too short");
  std::uint32_t ccpText = doc.u32At(rgLw + 12);
  doc.skip(std::size_t{cslw} * 4);
  std::uint16_t cbRgFcLcb = doc.u16();
  std::size_t pairs = doc.position();
  if (cbRgFcLcb <= kPairClx) damaged("the file information block has no piece table entry");
  std::uint32_t fcClx = doc.u32At(pairs + kPairClx * 8);
  std::uint32_t lcbClx = doc.u32At(pairs + kPairClx * 8 + 4);
  if (ccpText > kMaxCharacters) damaged("the text length is out of range");

  const char* tableName = (flags & kFlagWhichTable) ? "1Table" : "0Table";
  std::optional<std::string> table = streams(tableName);
  if (!table) damaged(std::string("the ") + tableName + " stream is missing");
  if (fcClx > table->size() || lcbClx > table->size() - fcClx || lcbClx == 0)
    damaged("the piece table lies outside the table stream");
  ByteCursor clx(reinterpret_cast<const std::uint8_t*>(table->data()) + fcClx, lcbClx);
  std::vector<Piece> pieces = readPieceTable(clx, true);

  TextBuilder out(std::min<std::size_t>(ccpText, doc.size()));
  std::u16string scratch;
  for (const Piece& p : pieces) {
    if (p.cpStart >= ccpText) break;
    appendPiece(doc.data(), p, ccpText, 1252, out, scratch);
  }
  std::u16string text = out.take();
  if (stories) {
    std::span<const std::uint8_t> tableBytes(reinterpret_cast<const std::uint8_t*>(table->data()),
                                             table->size());
    appendWord8Stories(
        doc, rgLw, cslw, pairs, cbRgFcLcb, tableBytes,
        [&](std::uint32_t from, std::uint32_t to, std::u16string& into) {
          TextBuilder part(std::min<std::size_t>(to - from, doc.size()));
          for (const Piece& p : pieces) {
            if (p.cpStart >= to) break;
            appendPiece(doc.data(), p, to, 1252, part, scratch, from);
          }
          into += part.take();
          requireMainTextFits(into.size());
        },
        text, *stories);
  }
  return text;
}

}  // namespace

bool looksLikeWordBinary(std::span<const std::uint8_t> wordDocument) {
  if (wordDocument.size() < 32) return false;
  std::uint16_t ident = static_cast<std::uint16_t>(wordDocument[0] | (wordDocument[1] << 8));
  return ident == kIdentWord8 || isWord6Ident(ident);
}

std::u16string wordBinaryMainText(std::span<const std::uint8_t> wordDocument,
                                  const StreamSource& streams, StoryMarks* stories) {
  try {
    ByteCursor doc(wordDocument);
    std::uint16_t ident = doc.u16At(0);
    std::uint16_t nFib = doc.u16At(2);
    std::uint16_t lid = doc.u16At(6);
    std::uint16_t flags = doc.u16At(0x0A);
    if (ident != kIdentWord8 && !isWord6Ident(ident))
      throw DocumentError(office_messages::kUnknownFormat);
    if (flags & kFlagEncrypted)
      throw DocumentError(office_messages::kPasswordProtected, FailureKind::kEncrypted);
    if (isWord6Ident(ident) || nFib < kFirstWord8Fib) return word6Text(doc, flags, lid);
    return word8Text(doc, flags, streams, stories);
  } catch (const TruncatedDataError& e) {
    damaged(e.what());
  }
}

}  // namespace lorvane::office
