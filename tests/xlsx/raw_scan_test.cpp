// The raw scanner of the workbook reader against the forms it must take and the ones
// it must leave to the element events. A form taken wrongly stores a wrong cell; a
// form left alone only costs time, so every doubtful form is expected to be left.
#include "spreadsheet/xlsx/raw_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/byte_search.h"

namespace lorvane::xlsx {
namespace {

// The bytes after "<c" of a cell start tag, and what the plain reading gives.
struct PlainCase {
  std::string bytes;
  bool taken;
  std::size_t used = 0;  // bytes taken, when taken
  bool hasRef = false;
  int col = 0, row = 0;
  std::int32_t style = 0;
  int type = kTypeN;
  bool selfClosing = false;
};

TEST(RawScan, PlainCellTags) {
  const std::vector<PlainCase> cases = {
      {">", true, 1},
      {"/>", true, 2, false, 0, 0, 0, kTypeN, true},
      {" r=\"B3\">", true, 8, true, 1, 2},
      {" r=\"XFD1048576\" s=\"7\" t=\"s\">", true, 28, true, 16383, 1048575, 7, kTypeS},
      {" t=\"str\" r=\"A1\"/>", true, 17, true, 0, 0, 0, kTypeStr, true},
      {" t=\"b\">", true, 7, false, 0, 0, 0, kTypeB},
      {" t=\"e\">", true, 7, false, 0, 0, 0, kTypeE},
      {" s=\"123456789\">", true, 15, false, 0, 0, 123456789},
      // Left to the events: lower-case or absolute references, positions outside the
      // sheet, long style numbers, other types and attributes, repeated attributes,
      // other quoting or spacing, and tags that run past the bytes at hand.
      {" r=\"b3\">", false},
      {" r=\"$B$3\">", false},
      {" r=\"XFE1\">", false},
      {" r=\"A1048577\">", false},
      {" r=\"A0\">", false},
      {" s=\"1234567890\">", false},
      // Runs long enough to overflow the position if they were added up before the
      // count is checked.
      {" r=\"" + std::string(40, 'Z') + "1\">", false},
      {" r=\"A" + std::string(40, '9') + "\">", false},
      {" s=\"" + std::string(40, '9') + "\">", false},
      {" s=\"-1\">", false},
      {" t=\"inlineStr\">", false},
      {" t=\"d\">", false},
      {" r=\"A1\" r=\"A2\">", false},
      {" cm=\"1\">", false},
      {" r='A1'>", false},
      {"  r=\"A1\">", false},
      {" r=\"A1\"", false},
      {" t=\"s", false},
      {"/", false},
  };
  for (const PlainCase& c : cases) {
    PlainCellTag tag;
    const char* begin = c.bytes.data();
    const char* end = readPlainCellTag(begin, begin + c.bytes.size(), tag);
    ASSERT_EQ(end != nullptr, c.taken) << c.bytes;
    if (!c.taken) continue;
    EXPECT_EQ(static_cast<std::size_t>(end - begin), c.used) << c.bytes;
    EXPECT_EQ(tag.hasRef, c.hasRef) << c.bytes;
    EXPECT_EQ(tag.col, c.col) << c.bytes;
    EXPECT_EQ(tag.row, c.row) << c.bytes;
    EXPECT_EQ(tag.style, c.style) << c.bytes;
    EXPECT_EQ(tag.type, c.type) << c.bytes;
    EXPECT_EQ(tag.selfClosing, c.selfClosing) << c.bytes;
  }
}

// The bytes after a start tag's name, and the attributes the general reading gives.
struct StartTagCase {
  std::string bytes;
  bool taken;
  std::vector<std::pair<std::string, std::string>> attributes = {};
  bool selfClosing = false;
};

TEST(RawScan, GeneralStartTags) {
  std::vector<StartTagCase> cases = {
      {">", true},
      {" />", true, {}, true},
      {" a=\"1\"\tb='x y'\n>", true, {{"a", "1"}, {"b", "x y"}}},
      {" t=\"shared\" ref=\"A1:B2\" si=\"0\"/>",
       true,
       {{"t", "shared"}, {"ref", "A1:B2"}, {"si", "0"}},
       true},
      {" x:a=\"&amp;\">", true, {{"x:a", "&amp;"}}},
      // Left to the events: namespace declarations, malformed attributes, a lone
      // "/", an unterminated tag, too many attributes.
      {" xmlns=\"u\">", false},
      {" xmlns:x=\"u\">", false},
      {" a=1>", false},
      {" a>", false},
      {" / >", false},
      {" a=\"1\"", false},
      {" a=\"1>", false},
  };
  std::string tooMany;
  for (int i = 0; i <= kMaxRawAttributes; ++i) tooMany += " a=\"\"";
  cases.push_back({tooMany + ">", false});
  for (const StartTagCase& c : cases) {
    RawTag tag;
    const char* begin = c.bytes.data();
    const char* end = readRawStartTag(begin, begin + c.bytes.size(), tag);
    ASSERT_EQ(end != nullptr, c.taken) << c.bytes;
    if (!c.taken) continue;
    EXPECT_EQ(end, begin + c.bytes.size()) << c.bytes;
    EXPECT_EQ(tag.selfClosing, c.selfClosing) << c.bytes;
    ASSERT_EQ(tag.attributeCount, static_cast<int>(c.attributes.size())) << c.bytes;
    for (std::size_t i = 0; i < c.attributes.size(); ++i) {
      EXPECT_EQ(tag.attributes[i].first, c.attributes[i].first) << c.bytes;
      EXPECT_EQ(tag.attributes[i].second, c.attributes[i].second) << c.bytes;
    }
  }
}

TEST(RawScan, NamesEndWhereTheTagGoesOn) {
  struct Case {
    std::string bytes;
    std::string name;
    bool is;
  } cases[] = {
      {"<row>", "row", true},   {"<row r=\"1\">", "row", true}, {"<row/>", "row", true},
      {"<row\t>", "row", true}, {"<rows>", "row", false},       {"<ro", "row", false},
      {"<c>", "c", true},       {"<cm>", "c", false},           {"<row", "row", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rawNameIs(c.bytes.data(), c.bytes.data() + c.bytes.size(), c.name), c.is) << c.bytes;
  }
}

// The byte search of the raw path against a plain loop, across the sixteen-byte steps.
TEST(RawScan, FindByteAgreesWithAPlainSearch) {
  std::string hay;
  for (int i = 0; i < 100; ++i) hay.push_back(static_cast<char>('a' + i % 7));
  for (std::size_t from = 0; from < hay.size(); from += 3) {
    for (char c : {'a', 'g', 'z', '\0'}) {
      const char* begin = hay.data() + from;
      const char* end = hay.data() + hay.size();
      const char* expected = nullptr;
      for (const char* p = begin; p < end; ++p)
        if (*p == c) {
          expected = p;
          break;
        }
      EXPECT_EQ(findByte(begin, end, c), expected) << from << " " << c;
    }
  }
}

}  // namespace
}  // namespace lorvane::xlsx
