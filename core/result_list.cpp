#include "core/result_list.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "platform/file_system.h"
#include "platform/text_codec.h"

namespace lorvane {
namespace {

// The texts of the refusals.
constexpr const char* kListTooLarge = "结果列表文件大于 64 MB，不能调入";
constexpr const char* kLineTooLong = "结果列表第 %zu 行长于 64 KB，不能调入";

constexpr char kHex[] = "0123456789ABCDEF";

bool needsQuotes(std::string_view field) {
  for (std::size_t i = 0; i < field.size();) {
    unsigned char c = static_cast<unsigned char>(field[i]);
    if (c == ',' || c == '"' || c < 0x20 || c == 0x7F) return true;
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = utf8SequenceLength(field, i);
    if (n == 0) return true;
    i += n;
  }
  return false;
}

void appendEscapedByte(unsigned char c, std::string& out) {
  out.append("\\x").push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0x0F]);
}

std::string quoted(const std::string& field) {
  if (!needsQuotes(field)) return field;
  std::string out = "\"";
  for (std::size_t i = 0; i < field.size();) {
    unsigned char c = static_cast<unsigned char>(field[i]);
    if (c >= 0x80) {
      std::size_t n = utf8SequenceLength(field, i);
      if (n == 0) {
        appendEscapedByte(c, out);
        ++i;
      } else {
        out.append(field, i, n);
        i += n;
      }
      continue;
    }
    if (c == '"')
      out.append("\"\"");
    else if (c == '\\')
      out.append("\\\\");
    else if (c < 0x20 || c == 0x7F)
      appendEscapedByte(c, out);
    else
      out.push_back(static_cast<char>(c));
    ++i;
  }
  out.push_back('"');
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One line split at ",": a field that opens with a double quote runs to its closing
// quote ("" inside standing for one quote, "\\" for a backslash, "\xHH" for the byte
// HH; any other backslash is itself), and what follows the closing quote up to the
// next "," is one more field. Empty fields are kept; an empty line has none. This is
// the rule of splitDelimited, which lists of the Windows program were read with.
std::vector<std::string> splitFields(std::string_view text) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (;;) {
    std::string item;
    if (i < n && text[i] == '"') {
      ++i;
      while (i < n) {
        char c = text[i];
        if (c == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            item.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if (c == '\\' && i + 1 < n) {
          if (text[i + 1] == '\\') {
            item.push_back('\\');
            i += 2;
            continue;
          }
          if (text[i + 1] == 'x' && i + 3 < n) {
            int hi = hexValue(text[i + 2]), lo = hexValue(text[i + 3]);
            if (hi >= 0 && lo >= 0) {
              item.push_back(static_cast<char>(hi * 16 + lo));
              i += 4;
              continue;
            }
          }
        }
        item.push_back(c);
        ++i;
      }
      if (i < n && text[i] != ',') {
        items.push_back(std::move(item));
        item.clear();
        while (i < n && text[i] != ',') item.push_back(text[i++]);
      }
    } else {
      std::size_t e = text.find(',', i);
      if (e == std::string_view::npos) e = n;
      item.assign(text.substr(i, e - i));
      i = e;
    }
    items.push_back(std::move(item));
    if (i >= n) break;
    ++i;  // the ","
    if (i == n) {
      items.emplace_back();  // a "," as the last character: a final empty field
      break;
    }
  }
  return items;
}

bool hasUtf16Bom(std::string_view b) {
  return b.size() >= 2 &&
         ((b[0] == '\xFF' && b[1] == '\xFE') || (b[0] == '\xFE' && b[1] == '\xFF'));
}
bool hasUtf8Bom(std::string_view b) {
  return b.size() >= 3 && b[0] == '\xEF' && b[1] == '\xBB' && b[2] == '\xBF';
}

// Refuses a line longer than any row can be, before anything is decoded: UTF-16 by
// its 16-bit units, everything else by bytes (CR and LF are never part of a
// character in UTF-8 or code page 936).
void checkLineLengths(std::string_view bytes) {
  std::size_t line = 1, length = 0;
  bool afterCr = false;
  auto step = [&](unsigned unit, std::size_t unitBytes) {
    if (unit == '\r' || unit == '\n') {
      if (!(unit == '\n' && afterCr)) ++line;  // CR LF is one line end
      afterCr = unit == '\r';
      length = 0;
      return;
    }
    afterCr = false;
    if ((length += unitBytes) > kMaxResultLineBytes) {
      char message[128];
      std::snprintf(message, sizeof message, kLineTooLong, line);
      throw ResultListError(message, ResultListError::Reason::kLineTooLong, line);
    }
  };
  if (hasUtf16Bom(bytes)) {
    const bool le = bytes[0] == '\xFF';
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      unsigned b0 = static_cast<unsigned char>(bytes[i]);
      unsigned b1 = static_cast<unsigned char>(bytes[i + 1]);
      step(le ? (b0 | b1 << 8) : (b1 | b0 << 8), 2);
    }
    return;
  }
  for (char c : bytes) step(static_cast<unsigned char>(c), 1);
}

bool isAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool wellFormedGbk(std::string_view s) {
  std::u16string decoded = decodeAnsi({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
  return decoded.find(kReplacementChar) == std::u16string::npos;
}

template <typename Fn>
void forEachLine(std::string_view text, Fn fn) {
  std::size_t i = 0, n = text.size();
  while (i < n) {
    std::size_t e = text.find_first_of("\r\n", i);
    if (e == std::string_view::npos) e = n;
    fn(text.substr(i, e - i));
    i = e;
    if (i < n) {  // the line end: CR LF, CR or LF
      bool cr = text[i] == '\r';
      ++i;
      if (cr && i < n && text[i] == '\n') ++i;
    }
  }
}

// True when bytes (no byte-order mark, not UTF-8 as a whole) are a list from a Chinese
// Windows system: every line that is not UTF-8 is well-formed code page 936, and
// such lines outnumber the UTF-8 lines that hold more than ASCII (a few GBK names
// happen to be valid UTF-8 as well).
bool isCodePageList(std::string_view bytes) {
  std::size_t utf8Lines = 0, otherLines = 0;
  bool otherAllGbk = true;
  forEachLine(bytes, [&](std::string_view line) {
    if (isAscii(line)) return;
    if (isValidUtf8(line)) {
      ++utf8Lines;
    } else {
      ++otherLines;
      otherAllGbk = otherAllGbk && wellFormedGbk(line);
    }
  });
  return otherAllGbk && otherLines > utf8Lines;
}

std::optional<ResultRow> rowOf(std::string_view line) {
  auto fields = splitFields(line);
  if (fields.size() <= 4) return std::nullopt;
  return ResultRow{std::move(fields[1]), std::move(fields[2]), std::move(fields[3]),
                   std::move(fields[4])};
}

std::vector<ResultRow> parseText(std::string_view text) {
  std::vector<ResultRow> rows;
  forEachLine(text, [&](std::string_view line) {
    if (auto row = rowOf(line)) rows.push_back(std::move(*row));
  });
  return rows;
}

std::vector<ListLine> parseLines(std::string_view text) {
  std::vector<ListLine> lines;
  forEachLine(text, [&](std::string_view line) {
    lines.push_back({std::string(line), rowOf(line)});
  });
  return lines;
}

}  // namespace

std::vector<ListLine> parseListLines(const std::string& fileBytes) {
  if (fileBytes.size() > kMaxResultListBytes)
    throw ResultListError(kListTooLarge, ResultListError::Reason::kTooLarge);
  checkLineLengths(fileBytes);
  if (hasUtf8Bom(fileBytes)) return parseLines(std::string_view(fileBytes).substr(3));
  if (hasUtf16Bom(fileBytes) || (!isValidUtf8(fileBytes) && isCodePageList(fileBytes)))
    return parseLines(textFileToUtf8(fileBytes));
  return parseLines(fileBytes);
}

std::vector<ResultRow> parseResultList(const std::string& fileBytes) {
  if (fileBytes.size() > kMaxResultListBytes)
    throw ResultListError(kListTooLarge, ResultListError::Reason::kTooLarge);
  checkLineLengths(fileBytes);
  if (hasUtf8Bom(fileBytes)) return parseText(std::string_view(fileBytes).substr(3));
  if (hasUtf16Bom(fileBytes) || (!isValidUtf8(fileBytes) && isCodePageList(fileBytes)))
    return parseText(textFileToUtf8(fileBytes));
  // UTF-8, or UTF-8 lines among names that are not UTF-8: the bytes as they are.
  return parseText(fileBytes);
}

std::vector<ResultRow> readResultList(const std::string& path) {
  std::string bytes, error;
  InputFile file;
  if (!file.open(path, error)) throw ResultListError(error + ": " + path);
  switch (file.readAll(bytes, kMaxResultListBytes, error)) {
    case InputFile::ReadResult::kRead:
      break;
    case InputFile::ReadResult::kTooLarge:
      throw ResultListError(std::string(kListTooLarge) + ": " + path,
                            ResultListError::Reason::kTooLarge);
    case InputFile::ReadResult::kFailed:
      throw ResultListError(error + ": " + path);
  }
  try {
    return parseResultList(bytes);
  } catch (const ResultListError& e) {
    throw ResultListError(std::string(e.what()) + ": " + path, e.reason, e.line);
  }
}

std::string formatResultLine(int rowNumber, const ResultRow& row) {
  std::string line = std::to_string(rowNumber);
  for (const std::string& f : row) line.append(",").append(quoted(f));
  return line;
}

std::string formatListLine(int rowNumber, const std::vector<std::string>& fields) {
  std::string line = std::to_string(rowNumber);
  for (const std::string& f : fields) line.append(",").append(quoted(f));
  return line;
}

void writeResultList(const std::string& path, const std::vector<ResultRow>& rows) {
  std::vector<std::string> lines;
  lines.reserve(rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k)
    lines.push_back(formatResultLine(static_cast<int>(k + 1), rows[k]));
  writeListLines(path, lines);
}

void writeListLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out.append(line).append("\r\n");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw ResultListError(systemErrorText(errno) + ": " + path);
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  int writeErrno = errno;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) throw ResultListError(systemErrorText(writeErrno) + ": " + path);
}

}  // namespace lorvane
