#include "core/result_list.h"

#include <gtest/gtest.h>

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
  for (const std::string& bytes :
       {line, "\xEF\xBB\xBF" + line, le, be, std::string("1,/\xB1\xA8\xB8\xE6,1 B,2024/1/1,2024/1/1\r\n")}) {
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

}  // namespace
}  // namespace lorvane
