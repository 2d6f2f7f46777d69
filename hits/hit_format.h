// How hits are written: the place in a stable English form for lorvane-cli and its
// JSON, and in the window's Chinese form; the context made fit for one line of a
// terminal or a list; lorvane-cli's "-o hits" lines and "-o json" objects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hits/hit.h"
#include "platform/date_time.h"

namespace lorvane::hits {

// A cell's address as a spreadsheet writes it: column letters and the 1-based row
// ("C17" for row 16, column 2, both 0-based).
std::string cellAddress(std::int32_t row, std::int32_t column);

// "line 12", "paragraph 3", "paragraph 3 (table cell)", "Sheet2!C17", "page 4",
// "text object 7". A sheet name that holds a blank or punctuation is quoted as a
// spreadsheet quotes it ('Q1 sales'!B2, a quote in it doubled).
std::string placeText(const HitPlace& place);

// The same in the window's words: "第 12 行", "第 3 段", "第 3 段（表格单元格）",
// "Sheet2!C17", "第 4 页", "第 7 个文本对象".
std::u16string placeDisplayText(const HitPlace& place);

// The context for one line of a terminal or a list: control characters (line ends,
// tabs, cell marks) become blanks and "…" stands where the context was cut. start is
// set to the hit's start in it; the hit keeps its length.
std::u16string displayContext(const Hit& hit, std::size_t& start);

// Colour of the hit as grep draws a match (bold red, erasing to the end of the line).
inline constexpr std::string_view kHitColourOn = "\033[01;31m\033[K";
inline constexpr std::string_view kHitColourOff = "\033[m\033[K";

// One line of "-o hits", with its line end: "  PLACE: context", the hit coloured when
// colour is set.
std::string hitLine(const Hit& hit, bool colour);

// The line after the listed hits of a file when there are more: "  (N more hits)", or
// "  (more than N more hits)" where counting stopped at its bound. Empty when there are
// none. A result cut by a stop says so instead: "  (stopped after N hits)".
std::string moreLine(const HitResult& result);

// What a file that matched is, for its JSON object.
struct MatchedFile {
  std::string path;  // as the file system has it: any bytes
  std::int64_t size = 0;
  DateTime modified = 0, created = 0;
};

// One line of "-o json" (with its line end): a JSON object in UTF-8 with path, size,
// modified, created, hits (text, place, the place's own fields, context, start and
// length in Unicode characters of context), total, and what tells partial results apart
// (total_exact; "stopped": true for a result cut by a stop);
// for a file that could not be read again, error and error_kind.
std::string jsonLine(const MatchedFile& file, const HitResult& result);

// One line of "--failures json" (with its line end): a JSON object in UTF-8 with kind
// (its ASCII name), message, reason and path (path_base64 as in jsonLine).
std::string failureJsonLine(FailureKind kind, std::string_view message, std::string_view reason,
                            std::string_view path);

// text as a JSON string, quotes included; its bytes must be UTF-8.
std::string jsonString(std::string_view utf8);

// True when bytes are well-formed UTF-8 (no surrogates, nothing past U+10FFFF, no
// overlong forms).
bool isWellFormedUtf8(std::string_view bytes);

}  // namespace lorvane::hits
