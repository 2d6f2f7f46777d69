#include "office/word_stories.h"

#include <algorithm>
#include <vector>

namespace lorvane::office {
namespace {

// The fc/lcb pairs of the tables of story pieces.
constexpr std::size_t kPairFootnoteText = 3;  // PlcffndTxt
constexpr std::size_t kPairCommentText = 5;   // PlcfandTxt
constexpr std::size_t kPairHeaders = 11;      // PlcfHdd
constexpr std::size_t kPairEndnoteText = 47;  // PlcfendTxt
constexpr std::size_t kNoTable = SIZE_MAX;

// More pieces than any real story has; a table beyond it is damage.
constexpr std::size_t kMaxPieces = 1u << 20;

// The piece starts of a story from its table: character positions from the story's
// start, ascending, within the story, the last one its end. Empty when the table is
// missing or does not fit the story.
std::vector<std::uint32_t> pieceStarts(ByteCursor& doc, std::size_t pairs, std::size_t cbRgFcLcb,
                                       std::size_t pair, std::span<const std::uint8_t> table,
                                       std::uint32_t length) {
  if (pair == kNoTable || pair >= cbRgFcLcb) return {};
  std::uint32_t fc = doc.u32At(pairs + pair * 8);
  std::uint32_t lcb = doc.u32At(pairs + pair * 8 + 4);
  if (lcb < 8 || lcb % 4 != 0 || fc > table.size() || lcb > table.size() - fc ||
      lcb / 4 > kMaxPieces)
    return {};
  ByteCursor plc(table.subspan(fc, lcb));
  std::vector<std::uint32_t> cps(lcb / 4);
  for (std::uint32_t& cp : cps) cp = plc.u32();
  // The last position may lie one past the story (the mark that ends it).
  for (std::size_t i = 0; i < cps.size(); ++i) {
    if (cps[i] > length + 1 || (i > 0 && cps[i] < cps[i - 1])) return {};
    cps[i] = std::min(cps[i], length);
  }
  return cps;
}

// The story of piece i of the headers' table: six separators and notices first, then
// per section even and odd headers, even and odd footers, first-page header and footer.
Story headerStory(std::size_t i) {
  if (i < 6) return Story::kHeader;
  switch ((i - 6) % 6) {
    case 2:
    case 3:
    case 5:
      return Story::kFooter;
    default:
      return Story::kHeader;
  }
}

void appendStories(ByteCursor& doc, std::size_t rgLw, std::size_t pairs, std::size_t cbRgFcLcb,
                   std::span<const std::uint8_t> table, const AppendCharacters& append,
                   std::u16string& text, StoryMarks& stories) {
  struct Kind {
    std::size_t count;  // index among the 32-bit counts
    Story story;
    std::size_t table;
    bool numbered;
    bool read;
  } const kinds[] = {
      {4, Story::kFootnote, kPairFootnoteText, true, true},
      {5, Story::kHeader, kPairHeaders, false, true},
      {6, Story::kMain, kNoTable, false, false},  // macros: not text a reader sees
      {7, Story::kComment, kPairCommentText, false, true},
      {8, Story::kEndnote, kPairEndnoteText, true, true},
      {9, Story::kTextBox, kNoTable, false, true},
      {10, Story::kTextBox, kNoTable, false, true},
  };
  std::uint64_t cp = doc.u32At(rgLw + 12);  // the main text's end
  auto piece = [&](Story story, std::int32_t number, std::uint32_t from, std::uint32_t to) {
    if (from >= to) return;
    const std::size_t before = text.size();
    if (!text.empty() && text.back() != u'\r') text.push_back(u'\r');
    stories.push_back({text.size(), story, number});
    const std::size_t start = text.size();
    append(from, to, text);
    // A piece of marks only (the paragraph that ends a story, an empty header) is none.
    if (std::all_of(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(),
                    [](char16_t c) { return c < 0x20; })) {
      text.resize(before);
      stories.pop_back();
    }
  };
  for (const Kind& k : kinds) {
    const std::uint32_t length = doc.u32At(rgLw + k.count * 4);
    if (cp + length > UINT32_MAX) return;
    const auto from = static_cast<std::uint32_t>(cp);
    cp += length;
    if (!k.read || length == 0) continue;
    std::vector<std::uint32_t> starts = pieceStarts(doc, pairs, cbRgFcLcb, k.table, table, length);
    if (starts.size() < 2) {
      piece(k.story, 0, from, from + length);
      continue;
    }
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
      const Story story = k.table == kPairHeaders ? headerStory(i) : k.story;
      const auto number = k.numbered ? static_cast<std::int32_t>(i + 1) : 0;
      piece(story, number, from + starts[i], from + starts[i + 1]);
    }
  }
}

}  // namespace

void appendWord8Stories(ByteCursor& doc, std::size_t rgLw, std::size_t cslw, std::size_t pairs,
                        std::size_t cbRgFcLcb, std::span<const std::uint8_t> table,
                        const AppendCharacters& append, std::u16string& text, StoryMarks& stories) {
  // The counts after ccpText: ccpFtn, ccpHdd, the macro story, ccpAtn, ccpEdn, ccpTxbx,
  // ccpHdrTxbx.
  if (cslw < 11) return;
  try {
    appendStories(doc, rgLw, pairs, cbRgFcLcb, table, append, text, stories);
  } catch (const TruncatedDataError&) {
    // A file information block cut short of a story's count or table: the stories
    // read so far stand, the main text with them.
  }
}

}  // namespace lorvane::office
