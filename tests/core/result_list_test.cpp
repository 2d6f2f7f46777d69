#include "core/result_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/text_codec.h"
#include "test_support.h"

namespace lorvane {
namespace {

using testing::TempDir;

TEST(ResultList, SavedListsLoadBackUnchanged) {
  TempDir dir;
  std::vector<ResultRow> rows = {
      {"/docs/报告.txt", "1.00 K", "2024/3/5 9:07:02", "2024/3/5"},
      {"/docs/with,comma.txt", "12 B", "2024/3/5", "2024/3/5"},
      {"/docs/with \"quote\".txt", "12 B", "2024/3/5", "2024/3/5"},
  };
  std::string path = dir / "list.TXT";
  writeResultList(path, rows);
  EXPECT_EQ(readResultList(path), rows);
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_TRUE(bytes.starts_with("1,/docs/报告.txt,1.00 K,2024/3/5 9:07:02,2024/3/5\r\n"));
  EXPECT_NE(bytes.find("2,\"/docs/with,comma.txt\",12 B"), std::string::npos);
  EXPECT_NE(bytes.find("3,\"/docs/with \"\"quote\"\".txt\""), std::string::npos);
}

TEST(ResultList, OtherTablesUseTheSameLineFormat) {
  TempDir dir;
  const std::string path = dir / "failures.TXT";
  writeListLines(path, {formatListLine(1, {"处理失败。", "bad, \"very\" bad", "/x\\y.doc"}),
                        formatListLine(2, {"only", "", ""})});
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(bytes,
            "1,处理失败。,\"bad, \"\"very\"\" bad\",/x\\y.doc\r\n"
            "2,only,,\r\n");
}

TEST(ResultList, LineRules) {
  std::string text =
      "9,/a,1 B,2024/1/1,2024/1/1\r\n"
      "\r\n"
      "1,/four,fields,only\n"
      "7,/b,2 B,2024/1/2,2024/1/2,extra,fields\r"
      "8,/c,3 B,2024/1/3,";  // trailing "," gives an empty fifth field; no final line end
  auto rows = parseResultList(text);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (ResultRow{"/a", "1 B", "2024/1/1", "2024/1/1"}));
  EXPECT_EQ(rows[1], (ResultRow{"/b", "2 B", "2024/1/2", "2024/1/2"}));
  EXPECT_EQ(rows[2], (ResultRow{"/c", "3 B", "2024/1/3", ""}));
  // An unquoted comma in a path (as older lists hold) shifts the fields.
  auto shifted = parseResultList("1,/x,y.txt,1 B,2024/1/1,2024/1/1\r\n");
  ASSERT_EQ(shifted.size(), 1u);
  EXPECT_EQ(shifted[0][0], "/x");
  EXPECT_EQ(shifted[0][1], "y.txt");
}

TEST(ResultList, EncodingsOfListsFromElsewhere) {
  const std::string line = "1,/报告,1 B,2024/1/1,2024/1/1\r\n";
  std::u16string wide = u"1,/报告,1 B,2024/1/1,2024/1/1\r\n";
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  for (char16_t c : wide) {
    le.push_back(static_cast<char>(c & 0xFF));
    le.push_back(static_cast<char>(c >> 8));
    be.push_back(static_cast<char>(c >> 8));
    be.push_back(static_cast<char>(c & 0xFF));
  }
  const ResultRow expected{"/报告", "1 B", "2024/1/1", "2024/1/1"};
  for (const std::string& bytes : {line, "\xEF\xBB\xBF" + line, le, be,
                                   std::string("1,/\xB1\xA8\xB8\xE6,1 B,2024/1/1,2024/1/1\r\n")}) {
    auto rows = parseResultList(bytes);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], expected);
  }
}

TEST(ResultList, UnreadableAndUnwritableFilesRaise) {
  TempDir dir;
  EXPECT_THROW(readResultList(dir / "missing.TXT"), ResultListError);
  EXPECT_THROW(writeResultList(dir / "no/such/folder/list.TXT", {}), ResultListError);
}

// Names a Linux file may have. Saved with "-o list" or "保存列表", only four of eight
// such files came back: a line end cut the row, and a name that is not UTF-8 made the
// whole list read as GBK.
TEST(ResultList, EveryNameReadsBackByteForByte) {
  TempDir dir;
  const std::vector<std::string> names = {
      "/d/line\nend.txt",
      "/d/carriage\rreturn.txt",
      "/d/both\r\n.txt",
      "/d/comma,name.txt",
      "/d/\"quoted\".txt",
      "/d/semi;colon.txt",
      "-leading-dash.txt",
      "/d/caf\xE9.txt",
      "/d/合同.txt",
      "/d/back\\slash,\\x41.txt",
      "/d/\x01\x7F\t.txt",
      "/d/\xED\xA0\x80.txt",
      "/d/\xF0\x9F\x98\x80\xBA\xCF",
  };
  std::vector<ResultRow> rows;
  for (const std::string& n : names) rows.push_back({n, "1 B", "2024/1/1", "2024/1/1 0:00:01"});
  const std::string path = dir / "list.TXT";
  writeResultList(path, rows);
  EXPECT_EQ(readResultList(path), rows);

  std::ifstream in(path, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  EXPECT_TRUE(isValidUtf8(bytes)) << "a list is UTF-8 whatever its names hold";
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), static_cast<long>(names.size()))
      << "one line per row";
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\r'), static_cast<long>(names.size()));
  // Names the Windows program could write stay as they were.
  EXPECT_NE(bytes.find("9,/d/合同.txt,1 B,"), std::string::npos);
  EXPECT_NE(bytes.find("7,-leading-dash.txt,1 B,"), std::string::npos);
  EXPECT_NE(bytes.find("8,\"/d/caf\\xE9.txt\",1 B,"), std::string::npos);
  EXPECT_NE(bytes.find("1,\"/d/line\\x0Aend.txt\","), std::string::npos);
}

TEST(ResultList, BackslashesAreEscapesOnlyInsideQuotes) {
  const auto rows = parseResultList(
      "1,\"/a,b\\x41\\\\c\\q\\x4\",1 B,2024/1/1,2024/1/1\r\n"
      "2,D:\\x41\\docs\\a.doc,1 B,2024/1/1,2024/1/1\r\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "/a,bA\\c\\q\\x4");
  EXPECT_EQ(rows[1][0], "D:\\x41\\docs\\a.doc") << "an unquoted field is taken as it is";
}

// One name that was not UTF-8 made the whole list read as GBK: 合同.txt in it was lost
// and the run said "nothing matched".
TEST(ResultList, ANameThatIsNotUtf8LosesNoOtherLine) {
  auto rows = parseResultList(
      "1,/d/caf\xE9.txt,1 B,2024/1/1,2024/1/1\r\n"
      "2,/d/合同.txt,1 B,2024/1/1,2024/1/1\r\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "/d/caf\xE9.txt");
  EXPECT_EQ(rows[1][0], "/d/合同.txt");
  // A list of the Windows program still reads as GBK, also where a GBK name happens
  // to be valid UTF-8 too (小 is D0 A1 in GBK, and D0 A1 is U+0421 in UTF-8).
  rows = parseResultList(
      "1,D:\\\xB1\xA8\xB8\xE6.doc,1 B,2024/1/1,2024/1/1\r\n"
      "2,D:\\\xD0\xA1.doc,1 B,2024/1/1,2024/1/1\r\n"
      "3,D:\\\xBA\xCF\xCD\xAC.doc,1 B,2024/1/1,2024/1/1\r\n");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], "D:\\报告.doc");
  EXPECT_EQ(rows[1][0], "D:\\小.doc");
  EXPECT_EQ(rows[2][0], "D:\\合同.doc");
}

// A 1 GB line in a list took 6 GB of memory. A list is small in practice: a file or a
// line beyond the bounds is refused with a message, before it is decoded.
TEST(ResultList, AbsurdLinesAndFilesAreRefused) {
  const std::string good = "1,/ok,1 B,2024/1/1,2024/1/1\r\n";
  std::string atLimit =
      "2,/" + std::string(kMaxResultLineBytes - 25, 'a') + ",1 B,2024/1/1,2024/1/1";
  ASSERT_EQ(atLimit.size(), kMaxResultLineBytes);
  EXPECT_EQ(parseResultList(good + atLimit).size(), 2u);
  try {
    parseResultList(good + atLimit + "x\r\n");
    ADD_FAILURE() << "a line of 64 KB and one byte was read";
  } catch (const ResultListError& e) {
    EXPECT_NE(std::string(e.what()).find("第 2 行"), std::string::npos) << e.what();
  }
  std::string wide = "\xFF\xFE";
  for (std::size_t k = 0; k <= kMaxResultLineBytes / 2; ++k) wide.append("a\0", 2);
  EXPECT_THROW(parseResultList(wide), ResultListError);

  TempDir dir;
  const std::string huge = dir / "huge.TXT";
  std::ofstream(huge) << good;
  std::filesystem::resize_file(huge, 1u << 30);  // sparse: no disk, no time
  try {
    readResultList(huge);
    ADD_FAILURE() << "a list of 1 GB was read";
  } catch (const ResultListError& e) {
    EXPECT_NE(std::string(e.what()).find(huge), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("64 MB"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace lorvane
