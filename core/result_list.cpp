#include "core/result_list.h"

#include <cerrno>
#include <cstdio>

#include "platform/delimited_list.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"

namespace lorvane {
namespace {

std::string quoted(const std::string& field) {
  if (field.find_first_of(",\"") == std::string::npos) return field;
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace

std::vector<ResultRow> parseResultList(const std::string& fileBytes) {
  std::string text = textFileToUtf8(fileBytes);
  std::vector<ResultRow> rows;
  std::size_t i = 0, n = text.size();
  while (i < n) {
    std::size_t e = text.find_first_of("\r\n", i);
    if (e == std::string::npos) e = n;
    std::string line = text.substr(i, e - i);
    i = e;
    if (i < n) {  // the line end: CR LF, CR or LF
      bool cr = text[i] == '\r';
      ++i;
      if (cr && i < n && text[i] == '\n') ++i;
    }
    auto fields = splitDelimited(line, ',');
    if (fields.size() > 4) rows.push_back({fields[1], fields[2], fields[3], fields[4]});
  }
  return rows;
}

std::vector<ResultRow> readResultList(const std::string& path) {
  std::string bytes, error;
  if (!readWholeFile(path, bytes, &error)) throw ResultListError(error + ": " + path);
  return parseResultList(bytes);
}

std::string formatResultLine(int rowNumber, const ResultRow& row) {
  std::string line = std::to_string(rowNumber);
  for (const std::string& f : row) line.append(",").append(quoted(f));
  return line;
}

void writeResultList(const std::string& path, const std::vector<ResultRow>& rows) {
  std::string out;
  for (std::size_t k = 0; k < rows.size(); ++k)
    out.append(formatResultLine(static_cast<int>(k + 1), rows[k])).append("\r\n");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw ResultListError(systemErrorText(errno) + ": " + path);
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  int writeErrno = errno;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) throw ResultListError(systemErrorText(writeErrno) + ": " + path);
}

}  // namespace lorvane
