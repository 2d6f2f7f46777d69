// Text outside the main story: read only when asked for, after the main text, each
// piece marked with its story. One document written by LibreOffice in three forms.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "office/document_loader.h"
#include "platform/text_codec.h"
#include "test_support.h"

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

// Story counts and tables that lie: the main text still reads, or the file is refused
// with a reason; nothing is read outside the streams.
TEST(Stories, CountsAndTablesThatLieLeaveTheMainTextOrAReason) {
  std::ifstream in(fixture("stories.doc"), std::ios::binary);
  const std::string original(std::istreambuf_iterator<char>(in), {});
  // The Word 97 file information block: its identifier, then rgLw at 64 (the counts:
  // ccpText at +12, ccpFtn +16, ccpHdd +20, ccpAtn +28 ...), the fc/lcb pairs after.
  const std::size_t fib = original.find("\xEC\xA5");
  ASSERT_NE(fib, std::string::npos);
  const std::u16string mainText = loadDocument(fixture("stories.doc")).text();
  struct Case {
    const char* what;
    std::size_t offset;  // from the block's start
    std::uint32_t value;
  } const cases[] = {
      {"footnotes beyond every piece", 64 + 16, 0x7FFFFFF0u},
      {"headers beyond every piece", 64 + 20, 100000},
      {"counts that overflow together", 64 + 28, 0xFFFFFFF0u},
      {"text boxes one past the text", 64 + 36, 1},
      {"footnote table outside its stream", 154 + 3 * 8, 0x7FFFFFF0u},
      {"header table of a broken size", 154 + 11 * 8 + 4, 7},
      {"header table longer than its stream", 154 + 11 * 8 + 4, 0x00FFFFFFu},
  };
  lorvane::testing::TempDir dir;
  for (const Case& c : cases) {
    std::string bytes = original;
    for (int i = 0; i < 4; ++i)
      bytes[fib + c.offset + i] = static_cast<char>((c.value >> (8 * i)) & 0xFF);
    const std::string path = dir.write("lie.doc", bytes);
    try {
      const MainText all = loadDocument(path, true);
      EXPECT_EQ(all.text().substr(0, mainText.size()), mainText) << c.what;
    } catch (const DocumentError& e) {
      EXPECT_NE(std::string(e.what()), "") << c.what;
    }
  }
}

}  // namespace
}  // namespace lorvane::office
