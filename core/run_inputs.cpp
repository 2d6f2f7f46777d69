/*
 * Checks a front end's inputs one kind at a time, and converts between a result row's texts and
 * the file record. Each check returns an empty optional when the input will do, else a problem
 * holding one of the message constants. The blank tests share trimBlanks, which works on UTF-16,
 * so the folder list is converted for that test but split as UTF-8.
 */
#include "core/run_inputs.h"

#include "core/grid_text.h"
#include "platform/delimited_list.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"

namespace lorvane {

std::u16string trimBlanks(std::u16string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && text[b] <= 0x20) ++b;
  while (e > b && text[e - 1] <= 0x20) --e;
  return std::u16string(text.substr(b, e - b));
}

std::string InputProblem::text(std::string_view lineEnd) const {
  std::string out = message;
  // Compares pointers, not characters: it holds because checkFolders stores this very constant. An
  // equal text from elsewhere need not match.
  if (message == run_messages::kMissingFolder) {
    out += lineEnd;
    out += folder;
  }
  return out;
}

std::optional<InputProblem> checkFindText(std::u16string_view findText) {
  if (trimBlanks(findText).empty()) return InputProblem{run_messages::kNoFindText, {}};
  return std::nullopt;
}

std::optional<InputProblem> checkFolders(const std::string& folders) {
  if (trimBlanks(utf8ToUtf16(folders)).empty()) return InputProblem{run_messages::kNoPath, {}};
  for (const std::string& folder : splitDelimited(folders, ';'))
    if (!directoryExists(folder)) return InputProblem{run_messages::kMissingFolder, folder};
  return std::nullopt;
}

std::optional<InputProblem> checkTypes(bool anyChosen) {
  if (!anyChosen) return InputProblem{run_messages::kNoType, {}};
  return std::nullopt;
}

Tfileinfo fileInfoFromRow(std::string path, std::string_view sizeText,
                          std::string_view lastWriteText, std::string_view createText) {
  Tfileinfo info;
  info.name = std::move(path);
  info.size = strtosize(sizeText);
  info.lastwritedate = strtodatetime(lastWriteText);
  info.createdate = strtodatetime(createText);
  return info;
}

ResultRow resultRowOf(const Tfileinfo& info) {
  return {info.name, sizetostr(info.size), datetimetostr(info.lastwritedate),
          datetimetostr(info.createdate)};
}

}  // namespace lorvane
