// What a front end checks before it starts a run, with the messages that say what is
// missing, and the conversions between a result row's texts and the file record a run
// searches (list mode) or reports (a match). The window shows the messages in message
// boxes, the command line prints them; both take them from here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result_list.h"
#include "core/search_criteria.h"

namespace lorvane {

// The input messages, side by side.
namespace run_messages {
inline constexpr const char* kNoFindText = "没有输入要查找的文本！";
inline constexpr const char* kNoPath = "没有搜索路径！";
inline constexpr const char* kMissingFolder = "目录不存在！";  // then a line end and the folder
inline constexpr const char* kNoType = "没有勾选文件类型！";
}  // namespace run_messages

// text without the blanks and control characters (everything up to U+0020) at its ends.
std::u16string trimBlanks(std::u16string_view text);

// What keeps a run from starting: one of run_messages, and the folder it names.
struct InputProblem {
  const char* message = nullptr;
  std::string folder;  // kMissingFolder only

  // The message, and for a missing folder lineEnd and the folder after it.
  std::string text(std::string_view lineEnd) const;
};

// The texts to find: something besides blanks and control characters.
std::optional<InputProblem> checkFindText(std::u16string_view findText);
// The ";"-separated folders: not blank, and every one an existing folder (the first
// one that is not is named).
std::optional<InputProblem> checkFolders(const std::string& folders);
// At least one file type chosen.
std::optional<InputProblem> checkTypes(bool anyChosen);

// The record of a result row read back (list mode): the path as it is, the size and
// date-time texts converted back. Throws ConversionError naming a text that does not
// convert.
Tfileinfo fileInfoFromRow(std::string path, std::string_view sizeText,
                          std::string_view lastWriteText, std::string_view createText);
// A record as a result row: the path, then its size and date-time texts as the grid
// and the result list files show them.
ResultRow resultRowOf(const Tfileinfo& info);

}  // namespace lorvane
