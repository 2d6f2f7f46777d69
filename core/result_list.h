// Result list files: one line per result row, "number,path,size,modified,created",
// CR LF after every line. Written in UTF-8 without a byte-order mark; read back from
// UTF-8 or UTF-16 (by their byte-order marks), plain UTF-8, or else code page 936,
// so lists saved by the Windows program load too.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace lorvane {

// Columns 1 to 4 of a result row (UTF-8): path, size text, modified text, created text.
using ResultRow = std::array<std::string, 4>;

class ResultListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Splits the file's text into rows: a line with more than four fields becomes a row
// of fields 1 to 4; shorter lines (blank ones included) are skipped.
std::vector<ResultRow> parseResultList(const std::string& fileBytes);
// Reads a whole list file; throws ResultListError when it cannot be read.
std::vector<ResultRow> readResultList(const std::string& path);

// One line without its line end. A field holding "," or a double quote is written
// between double quotes with inner quotes doubled; other fields as they are.
std::string formatResultLine(int rowNumber, const ResultRow& row);
// Writes all rows, replacing the file; throws ResultListError on failure.
void writeResultList(const std::string& path, const std::vector<ResultRow>& rows);

}  // namespace lorvane
