// The plain-text matcher: decodes a file by its byte-order mark, else by a UTF-8
// validity test with the ANSI code page as the fallback, and looks for any text.
// Runs on the worker thread; nothing here is shared between threads but the flags.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "matchers/run_request.h"

namespace lorvane {

// Content matcher for plain text: true when the file holds one of the ","-separated
// texts. A file that cannot be opened or read, that there is no memory to search, or
// whose reading takes longer than the file time limit (the request's; outside a run,
// the helpers' setting), gives one failure entry with the reason. Never throws.
bool findintxt(const std::string& path, const RunRequest& request);
// The same outside a run (tests, tools): the match-case flag as the front end set it.
bool findintxt(const std::string& path, const std::u16string& texts);

// How the matcher holds a file: whole when it has at most wholeFileBytes, else one
// piece of pieceBytes after the other, so that any file is searched in bounded memory
// with the answers a whole-file search gives. A file is read up to the size it had
// when it was opened, however it grows while it is read.
struct TextFileLimits {
  // Whole, a file takes about six times its size at the most (its bytes, their
  // ASCII-folded copy, the decoded units and their normalised lines): 32 MB keeps
  // that near 200 MB, and covers nearly every text file in one read.
  std::size_t wholeFileBytes = std::size_t{32} << 20;
  // A larger file is read once to choose its decoding (the UTF-8 test covers the
  // whole file) and, where a text may occur, again to search it. At least 4 bytes.
  std::size_t pieceBytes = std::size_t{8} << 20;
  // How long the reading of a file may take; a file read in pieces that takes longer
  // is given up with an entry. Negative: no limit.
  std::chrono::milliseconds timeLimit{-1};
};

// findintxt with given limits (the matcher uses the defaults), the match case given.
// Small limits let tests check the piece-wise search against the whole-file one.
bool findintxtWithLimits(const std::string& path, const std::u16string& texts, bool matchCase,
                         const TextFileLimits& limits);

// Receives the decoded content of a file one piece after the other; last marks the
// final piece. Answers false to stop the reading.
using DecodedPieceSink = std::function<bool(std::u16string_view piece, bool last)>;

// The content of the file at path decoded exactly as findintxt decodes it (byte-order
// mark, else the UTF-8 test over the whole file, else the ANSI code page), with every
// line ending turned into CR LF (the last line included), handed to sink in pieces of
// about limits.pieceBytes bytes: any file is read in bounded memory. An empty file
// gives no piece. Throws std::runtime_error with the system's reason when the file
// cannot be opened or read, std::bad_alloc without memory.
void decodeTextFile(const std::string& path, const TextFileLimits& limits,
                    const DecodedPieceSink& sink);
// What the search engine asks of a collected candidate: findintxt with the match case
// given, except that a file that has vanished since it was collected, or is no
// regular file (a pipe, a device), is skipped silently, as the engine skips such
// files of every other kind. The file is opened and examined once: no separate
// test before.
bool findintxtInCandidate(const std::string& path, const RunRequest& request);

// The decoded content with every line ending turned into CR LF (the last line
// included); empty when the file cannot be read. Never throws.
std::u16string readtxtfile(const std::string& path);

// The lenient UTF-8 test: lead-byte ranges and continuation bits only, except that a
// four-byte sequence (a character beyond U+FFFF) must be well-formed (lead F0 to F4,
// its second byte in the lead's range); a sequence cut off at the end is accepted.
bool isutf8(const std::uint8_t* bytes, std::int64_t length);

// Forward search of text in content, unit by unit; without match case both sides are
// upper-cased unit by unit (simple one-to-one mapping). Empty texts never match.
bool findinbuffer(std::u16string_view content, std::u16string_view text, bool matchCase);

}  // namespace lorvane
