// The stories of a document: its main text, and the text outside it that a search
// reads only when asked to (headers, footers, footnotes, endnotes, comments, text
// boxes; the annotations of a PDF page). Readers that give such text mark where each
// story starts in the text they give, so that a hit can name its story.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lorvane {

enum class Story : std::uint8_t {
  kMain,
  kHeader,
  kFooter,
  kFootnote,
  kEndnote,
  kComment,
  kTextBox,
};

// Text from start on, up to the next mark, belongs to story; number counts the
// story's pieces where a reader shows them numbered (footnote 3), else 0.
struct StoryMark {
  std::size_t start = 0;
  Story story = Story::kMain;
  std::int32_t number = 0;

  bool operator==(const StoryMark&) const = default;
};

// The marks in order of start; text before the first mark is the main story.
using StoryMarks = std::vector<StoryMark>;

// The mark that holds position at (the main story when none does).
inline StoryMark storyAt(const StoryMarks& marks, std::size_t at) {
  StoryMark found;
  for (const StoryMark& m : marks) {
    if (m.start > at) break;
    found = m;
  }
  return found;
}

}  // namespace lorvane
