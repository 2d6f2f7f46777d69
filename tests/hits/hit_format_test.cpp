// The written forms of hits: places in the command line's and the window's words, the
// "-o hits" line, and the JSON object (paths that are no UTF-8 included).
#include "hits/hit_format.h"

#include <gtest/gtest.h>

#include "platform/text_codec.h"

namespace lorvane::hits {
namespace {

// Checks the exact bytes that the formatting functions return for hits built in memory, so no file
// is read. Places made by the two small builders feed both the place tests and the sample hit, and
// that one hit is reused by the terminal-line and JSON tests, so changing it changes the expected
// strings of both. The remaining tests cover results without hits: the count of unlisted hits,
// read errors, failure entries and paths whose bytes are not UTF-8.
HitPlace place(PlaceKind kind, std::int64_t number) {
  HitPlace p;
  p.kind = kind;
  p.number = number;
  return p;
}

// Row and column count from 0, while the written address counts rows from 1: row 16, column 2
// becomes C17.
HitPlace cell(std::u16string sheet, int row, int column) {
  HitPlace p;
  p.kind = PlaceKind::kCell;
  p.sheet = std::move(sheet);
  p.row = row;
  p.column = column;
  return p;
}

// A page whose text was recognised from its picture.
HitPlace recognised(int number) {
  HitPlace p = place(PlaceKind::kPage, number);
  p.recognised = true;
  return p;
}

TEST(HitFormat, PlacesInBothForms) {
  struct Case {
    HitPlace place;
    std::string cli, window;
  } cases[] = {
      {place(PlaceKind::kLine, 12), "line 12", "第 12 行"},
      {place(PlaceKind::kParagraph, 3), "paragraph 3", "第 3 段"},
      {place(PlaceKind::kTableCell, 3), "paragraph 3 (table cell)", "第 3 段（表格单元格）"},
      {place(PlaceKind::kPage, 4), "page 4", "第 4 页"},
      {recognised(2), "page 2 (recognised)", "第 2 页（识别）"},
      {place(PlaceKind::kTextObject, 7), "text object 7", "第 7 个文本对象"},
      {cell(u"Sheet2", 16, 2), "Sheet2!C17", "Sheet2!C17"},
      {cell(u"汇总", 0, 0), "汇总!A1", "汇总!A1"},
      {cell(u"Q1 sales", 1, 25), "'Q1 sales'!Z2", "'Q1 sales'!Z2"},
      {cell(u"it's", 0, 26), "'it''s'!AA1", "'it''s'!AA1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(placeText(c.place), c.cli);
    EXPECT_EQ(utf16ToUtf8(placeDisplayText(c.place)), c.window);
  }
  EXPECT_EQ(cellAddress(1048575, 16383), "XFD1048576");
  EXPECT_EQ(cellAddress(0, 701), "ZZ1");
  EXPECT_EQ(cellAddress(0, 702), "AAA1");
}

Hit sampleHit() {
  Hit h;
  h.text = u"合同";
  h.place = place(PlaceKind::kLine, 2);
  // The hit starts at unit 2, after one character and the tab. The tab, quotes, line break and
  // emoji are there because the terminal line and the JSON treat them differently.
  h.context = u"签\t合同\"x\"\r\n😀";
  h.start = 2;
  h.length = 2;
  return h;
}

TEST(HitFormat, HitLineBlanksControlsAndColoursTheHit) {
  Hit h = sampleHit();
  // Each control character becomes one blank, so \r\n leaves two. Quotes stay unescaped here,
  // unlike in the JSON.
  EXPECT_EQ(hitLine(h, false), "  line 2: 签 合同\"x\"  😀\n");
  EXPECT_EQ(hitLine(h, true), "  line 2: 签 \033[01;31m\033[K合同\033[m\033[K\"x\"  😀\n");
  h.cutBefore = h.cutAfter = true;
  EXPECT_EQ(hitLine(h, false), "  line 2: …签 合同\"x\"  😀…\n");
}

TEST(HitFormat, MoreLineSaysHowManyMore) {
  HitResult r;
  r.hits.resize(2);
  r.total = 2;
  EXPECT_EQ(moreLine(r), "");
  r.total = 100000;
  EXPECT_EQ(moreLine(r), "  (99998 more hits)\n");
  r.totalExact = false;
  EXPECT_EQ(moreLine(r), "  (more than 99998 more hits)\n");
  // Cut by a stop: never said as the file's number, also when nothing was counted past
  // the listed ones (the old line then said nothing, as for a complete file).
  r.cancelled = true;
  EXPECT_EQ(moreLine(r), "  (stopped after 100000 hits)\n");
  r.total = 2;
  EXPECT_EQ(moreLine(r), "  (stopped after 2 hits)\n");
  EXPECT_NE(
      jsonLine({"/a", 1, 0, 0}, r).find(",\"total\":2,\"total_exact\":false,\"stopped\":true}"),
      std::string::npos)
      << jsonLine({"/a", 1, 0, 0}, r);
}

TEST(HitFormat, JsonObjectWithMachineFields) {
  HitResult r;
  r.hits.push_back(sampleHit());
  Hit c = sampleHit();
  c.place = cell(u"S", 16, 2);
  c.context = u"😀合同";
  // The emoji takes two UTF-16 units, so the hit starts at 2 here, but the JSON counts whole
  // characters and is expected to say 1.
  c.start = 2;
  r.hits.push_back(c);
  r.total = 2;
  // Times are days since 1899-12-30 with the time of day as the fraction: 45000 is 2023-03-15 and
  // .5 is noon.
  MatchedFile f{"/d/a.txt", 10, 45000.5, 45000.0};
  EXPECT_EQ(jsonLine(f, r),
            "{\"path\":\"/d/a.txt\",\"size\":10,\"modified\":\"2023-03-15T12:00:00\","
            "\"created\":\"2023-03-15T00:00:00\",\"hits\":["
            "{\"text\":\"合同\",\"place\":\"line 2\",\"line\":2,"
            "\"context\":\"签\\t合同\\\"x\\\"\\r\\n😀\",\"start\":2,\"length\":2},"
            "{\"text\":\"合同\",\"place\":\"S!C17\",\"sheet\":\"S\",\"cell\":\"C17\","
            "\"context\":\"😀合同\",\"start\":1,\"length\":2}],"
            "\"total\":2,\"total_exact\":true}\n");
}

TEST(HitFormat, PathThatIsNoUtf8KeepsItsBytes) {
  HitResult r;
  MatchedFile f{std::string("/d/\xB1\xA8\xB8\xE6.txt"), 1, 0, 0};
  const std::string line = jsonLine(f, r);
  EXPECT_TRUE(isWellFormedUtf8(line));
  // The readable path gets U+FFFD for bytes that do not decode, which loses them; the base64 field
  // carries the original bytes.
  EXPECT_NE(line.find("\"path\":\"/d/\xEF\xBF\xBD"), std::string::npos) << line;
  EXPECT_NE(line.find("\"path_base64\":\"L2Qvsai45i50eHQ=\""), std::string::npos) << line;
}

// A file that could not be read again says why and what kind of failure it is; a
// failure line of lorvane-cli --failures json has the fields of a failure entry.
TEST(HitFormat, ErrorsAndFailuresCarryTheirKinds) {
  HitResult r;
  r.error = "Password required or incorrect password";
  r.errorKind = FailureKind::kEncrypted;
  const std::string line = jsonLine({"/d/a.pdf", 1, 0, 0}, r);
  // The leading comma and the closing brace in the expected text also fix these two fields as the
  // last of the object.
  EXPECT_NE(line.find(",\"error\":\"Password required or incorrect password\","
                      "\"error_kind\":\"encrypted\"}\n"),
            std::string::npos)
      << line;
  EXPECT_EQ(
      failureJsonLine(FailureKind::kReadError, "处理文本失败。", "Permission denied", "/d/a.txt"),
      "{\"kind\":\"read-error\",\"message\":\"处理文本失败。\",\"reason\":\"Permission "
      "denied\",\"path\":\"/d/a.txt\"}\n");
  const std::string odd =
      failureJsonLine(FailureKind::kDamaged, "m", "r\r\n", std::string("/d/\xB1\xA8.txt"));
  EXPECT_TRUE(isWellFormedUtf8(odd)) << odd;
  EXPECT_NE(odd.find("\"reason\":\"r\\r\\n\""), std::string::npos) << odd;
  EXPECT_NE(odd.find("\"path_base64\":"), std::string::npos) << odd;
}

TEST(HitFormat, WellFormedUtf8) {
  EXPECT_TRUE(isWellFormedUtf8("abc 合同 😀"));
  EXPECT_FALSE(isWellFormedUtf8("\xC0\x80"));          // overlong
  EXPECT_FALSE(isWellFormedUtf8("\xED\xA0\x80"));      // a surrogate
  EXPECT_FALSE(isWellFormedUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_FALSE(isWellFormedUtf8("\xE5\x90"));          // cut off
}

}  // namespace
}  // namespace lorvane::hits
