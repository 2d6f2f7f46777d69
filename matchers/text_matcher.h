// The plain-text matcher: decodes a file by its byte-order mark, else by a UTF-8
// validity test with the ANSI code page as the fallback, and looks for any text.
// Runs on the worker thread; nothing here is shared between threads but the flags.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lorvane {

// Content matcher for plain text: true when the file holds one of the ","-separated
// texts. Reads the match-case flag once. Never throws.
bool findintxt(const std::string& path, const std::u16string& texts);

// The decoded content with every line ending turned into CR LF (the last line
// included); empty when the file cannot be read. Never throws.
std::u16string readtxtfile(const std::string& path);

// The lenient UTF-8 test: lead-byte ranges and continuation bits only; four-byte
// sequences are refused and a sequence cut off at the end is accepted.
bool isutf8(const std::uint8_t* bytes, std::int64_t length);

// Forward search of text in content, unit by unit; without match case both sides are
// upper-cased unit by unit (simple one-to-one mapping). Empty texts never match.
bool findinbuffer(std::u16string_view content, std::u16string_view text, bool matchCase);

}  // namespace lorvane
