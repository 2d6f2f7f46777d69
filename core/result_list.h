// Result list files: one line per result row, "number,path,size,modified,created",
// CR LF after every line. Written in UTF-8 without a byte-order mark; read back from
// UTF-8 or UTF-16 (by their byte-order marks), plain UTF-8, or else code page 936,
// so lists saved by the Windows program load too.
//
// Paths are bytes and may hold anything but NUL. A field that holds "," or a double
// quote, a control character (CR and LF among them) or bytes that are not UTF-8 is
// written between double quotes; inside them a quote is doubled, a backslash is
// written "\\" and a control character or a byte that is not UTF-8 "\xHH". So every
// row is one line of UTF-8 whatever its path holds, and reads back byte for byte.
// The Windows program never quotes a field (its paths hold no quote), so these rules
// leave its lists as they were.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lorvane {

// Columns 1 to 4 of a result row: path (bytes, UTF-8 where it is text), size text,
// modified text, created text.
using ResultRow = std::array<std::string, 4>;

class ResultListError : public std::runtime_error {
 public:
  // What went wrong, for front ends that word it themselves.
  enum class Reason { kTooLarge, kLineTooLong, kUnreadable };
  explicit ResultListError(const std::string& text, Reason reason = Reason::kUnreadable,
                           std::size_t line = 0)
      : std::runtime_error(text), reason(reason), line(line) {}
  Reason reason;
  std::size_t line;  // kLineTooLong: the 1-based line
};

// A list file is small in practice (100,000 rows take about 15 MB); anything larger,
// or with a line longer than any row can be, is refused rather than held in memory.
inline constexpr std::size_t kMaxResultListBytes = 64u << 20;
inline constexpr std::size_t kMaxResultLineBytes = 64u << 10;

// Splits the file's text into rows: a line with more than four fields becomes a row
// of fields 1 to 4; shorter lines (blank ones included) are skipped.
// Without a byte-order mark, bytes that are not UTF-8 as a whole are read line by
// line: a line that is UTF-8 stays UTF-8; the others are code page 936 when the file
// is a list from a Chinese Windows system (all of them are well-formed there and they
// outnumber the UTF-8 lines), else kept as they are (names that are not UTF-8).
// Throws ResultListError for a file or a line beyond the bounds above.
std::vector<ResultRow> parseResultList(const std::string& fileBytes);

// Every line of a list file (blank ones included), decoded as parseResultList decodes
// them, each with its row when it has more than four fields.
struct ListLine {
  std::string text;
  std::optional<ResultRow> row;
};
std::vector<ListLine> parseListLines(const std::string& fileBytes);
// Reads a whole list file; throws ResultListError when it cannot be read.
std::vector<ResultRow> readResultList(const std::string& path);

// One line without its line end, quoted as described above.
std::string formatResultLine(int rowNumber, const ResultRow& row);
// Writes all rows, replacing the file; throws ResultListError on failure.
void writeResultList(const std::string& path, const std::vector<ResultRow>& rows);

// Other tables in the same format (the failure list): the row number, then any
// number of fields, each quoted as above.
std::string formatListLine(int rowNumber, const std::vector<std::string>& fields);
// Writes such lines (without their line ends) with CR LF after each, replacing the
// file; throws ResultListError on failure.
void writeListLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace lorvane
