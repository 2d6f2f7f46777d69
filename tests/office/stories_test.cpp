// Text outside the main story: read only when asked for, after the main text, each
// piece marked with its story. One document written by LibreOffice in three forms.
#include <gtest/gtest.h>

#include <string>

#include "office/document_loader.h"
#include "platform/text_codec.h"

namespace lorvane::office {
namespace {

std::string fixture(const std::string& name) {
  return std::string(LORVANE_SOURCE_DIR) + "/tests/office/data/" + name;
}

TEST(Stories, OtherStoriesAreReadOnlyWhenAskedForAndEachIsMarked) {
  struct Expected {
    const char* text;
    Story story;
    std::int32_t number;
  } const expected[] = {
      {"Header words 页眉文字", Story::kHeader, 0},
      {"Footer words 页脚文字", Story::kFooter, 0},
      {"Footnote words 脚注文字", Story::kFootnote, 1},
      {"Endnote words 尾注文字", Story::kEndnote, 1},
      {"Comment words 批注文字", Story::kComment, 0},
      {"Text box words 文本框文字", Story::kTextBox, 0},
  };
  for (const char* name : {"stories.doc", "stories.docx", "stories.rtf"}) {
    const MainText mainOnly = loadDocument(fixture(name));
    EXPECT_TRUE(mainOnly.stories().empty()) << name;
    const MainText all = loadDocument(fixture(name), true);
    const std::string mainText = utf16ToUtf8(mainOnly.text());
    // The main text comes first, unchanged.
    EXPECT_EQ(all.text().substr(0, mainOnly.text().size()), mainOnly.text()) << name;
    for (const Expected& e : expected) {
      const std::u16string text = utf8ToUtf16(e.text);
      const std::size_t at = all.text().find(text);
      // A Word package keeps its text boxes in the main text.
      const bool inMain = mainOnly.text().find(text) != std::u16string::npos;
      if (inMain) {
        EXPECT_EQ(e.story, Story::kTextBox) << name << ": " << e.text;
        EXPECT_EQ(storyAt(all.stories(), at).story, Story::kMain) << name;
        continue;
      }
      ASSERT_NE(at, std::u16string::npos) << name << ": " << e.text;
      const StoryMark mark = storyAt(all.stories(), at);
      EXPECT_EQ(mark.story, e.story) << name << ": " << e.text;
      EXPECT_EQ(mark.number, e.number) << name << ": " << e.text;
      // Each piece starts a paragraph of its own.
      EXPECT_TRUE(mark.start > 0 && all.text()[mark.start - 1] == u'\r') << name;
    }
  }
}

}  // namespace
}  // namespace lorvane::office
