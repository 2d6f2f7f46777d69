// The file names that the save and load dialogs of result lists propose: the name
// built from the texts to find, and the rename when the user picks the other type.
// Texts are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace lorvane {

// The dialogs' type filter: description|pattern pairs, ".TXT" first.
inline constexpr const char* kListFileFilter = "TXT文本文件|*.TXT|CSV文件|*.CSV";
inline constexpr const char* kListFileDefaultExtension = "TXT";

// "包含" + the texts with every "," turned into "_" + "的文件列表.TXT".
std::string proposedListFileName(std::string_view findText);

// The file name after the dialog's type changed to typeIndex (counted from 1): the
// current name without its folder and extension, followed by the extension of that
// type's pattern (".TXT" or ".CSV"). A type the filter does not have leaves the
// name as it is.
std::string listFileNameForType(std::string_view filter, int typeIndex,
                                std::string_view currentName);

}  // namespace lorvane
