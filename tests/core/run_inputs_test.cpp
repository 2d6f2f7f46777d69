#include "core/run_inputs.h"

#include <gtest/gtest.h>

#include <string>

#include "core/grid_text.h"
#include "test_support.h"

namespace lorvane {
namespace {

using testing::TempDir;

// The checks both front ends make, in the order they make them, with the message
// each failure shows.
TEST(RunInputs, ChecksAndTheirMessages) {
  TempDir dir;
  const std::string missing = dir / "missing";
  struct Case {
    std::u16string findText;
    std::string folders;
    bool typeChosen;
    std::string expected;  // "" when the run may start
  } cases[] = {
      {u"合同", dir.path(), true, ""},
      {u" 合同\t", dir.path() + ";" + dir.path(), true, ""},
      {u"", dir.path(), true, "没有输入要查找的文本！"},
      {u" \t\r\n\x01", dir.path(), true, "没有输入要查找的文本！"},
      {u"x", "", true, "没有搜索路径！"},
      {u"x", " \t", true, "没有搜索路径！"},
      {u"x", missing, true, "目录不存在！\n" + missing},
      {u"x", dir.path() + ";" + missing, true, "目录不存在！\n" + missing},
      {u"x", dir.path(), false, "没有勾选文件类型！"},
  };
  for (const Case& c : cases) {
    auto problem = checkFindText(c.findText);
    if (!problem) problem = checkFolders(c.folders);
    if (!problem) problem = checkTypes(c.typeChosen);
    EXPECT_EQ(problem ? problem->text("\n") : "", c.expected) << c.folders;
  }
  // The window puts the folder on the next line of a message box.
  EXPECT_EQ(checkFolders(missing)->text("\r\n"), "目录不存在！\r\n" + missing);
}

// A record becomes the row texts the grid and list files show, and comes back from them.
TEST(RunInputs, RecordsAndRowTexts) {
  Tfileinfo info;
  info.name = "/data/报告,1.docx";
  info.size = 1536;
  info.lastwritedate = *encodeDateTime({2024, 3, 5, 14, 7, 9});
  info.createdate = *encodeDateTime({2023, 12, 31, 0, 0, 0});
  const ResultRow row = resultRowOf(info);
  EXPECT_EQ(row[0], info.name);
  EXPECT_EQ(row[1], sizetostr(1536));
  EXPECT_EQ(row[2], "2024/3/5 14:07:09");
  EXPECT_EQ(row[3], "2023/12/31");
  const Tfileinfo back = fileInfoFromRow(row[0], row[1], row[2], row[3]);
  EXPECT_EQ(back.name, info.name);
  EXPECT_EQ(back.size, 1536);
  EXPECT_EQ(back.lastwritedate, info.lastwritedate);
  EXPECT_EQ(back.createdate, info.createdate);
  EXPECT_THROW(fileInfoFromRow("a", "x K", row[2], row[3]), ConversionError);
  EXPECT_THROW(fileInfoFromRow("a", row[1], "2024-03-05", row[3]), ConversionError);
}

}  // namespace
}  // namespace lorvane
