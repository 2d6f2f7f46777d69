// The messages between the program and its reader helpers (lorvane-reader): one
// request per file, one reply to it, each sent as a 4-byte little-endian length and
// that many bytes. Lengths, counts and sizes are bounded on both sides: a reply that
// breaks a bound is a fault of the helper, never read past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "matchers/document_kind.h"
#include "matchers/failure_log.h"
#include "matchers/run_request.h"

namespace lorvane {

struct ReaderRequest {
  // The registry row whose reader the helper runs (kWordOrWps: Word; the engine
  // sends a ".doc" to kWps itself once Word has failed in its run).
  DocumentKind kind = DocumentKind::kPdf;
  bool matchCase = true;  // the run's
  bool allText = false;   // the run's: stories beyond the main text too
  bool ocr = false;       // the run's: scans and pictures recognised
  std::string ocrLanguages = kDefaultOcrLanguages;
  std::string path;      // the file's name as its bytes, whatever their encoding
  std::u16string texts;  // ","-separated, as the run was given them
  // The run's text cache: the helper keeps what the document yields there (empty: no
  // cache), under this size limit.
  std::string cacheFolder;
  std::uint64_t cacheLimitBytes = 0;
  bool hitsFollow = false;  // the run's: a found document is kept before its answer
  // No file: the helper writes what it still holds for the cache and answers (with
  // cacheOff, if the cache turned itself off on the way).
  bool finishKeeping = false;
};

struct ReaderReply {
  bool found = false;
  ReadNotes notes;                    // what the reader told besides its answer
  bool ending = false;                // the helper ends after this reply (it ran out of memory)
  std::vector<FailureEntry> entries;  // failure-log entries with their kinds, in order
  // An error the reader let escape: it ends the run, as it does in the program's own
  // process (a WPS server that cannot be hidden). Empty: none.
  std::string runError;
  // Why the helper's text cache turned itself off while it read the file (empty: it
  // did not).
  std::string cacheOff;
};

// Bounds of a message and of what a reply carries.
inline constexpr std::uint32_t kMaxReaderMessageBytes = 16u << 20;
inline constexpr std::size_t kMaxReplyEntries = 64;
inline constexpr std::size_t kMaxReplyEntryBytes = 64u << 10;
inline constexpr std::size_t kMaxOcrLanguagesBytes = 256;

// Between a request and its reply a helper may send any number of these: one page
// of the file recognised. The parent counts it and renews the file's time limit, so
// a long scan that makes progress is not taken for a hang.
std::string encodePageRecognised();
bool isPageRecognised(std::string_view payload);

// Brings a reply within the bounds, saying so where it cuts: more than
// kMaxReplyEntries entries become the first kMaxReplyEntries - 1 and one entry that
// says how many more there were (failure_messages::kReaderReplyCut, for path); an
// entry text over kMaxReplyEntryBytes keeps its message and its path and loses the
// end of its reason, marked by "…". No cut splits a UTF-8 character.
void fitReply(ReaderReply& reply, std::string_view path);

// A message's bytes without its length prefix. Each entry goes as its text and one
// byte of its kind; a reply with a kind outside FailureKind is malformed. A reply
// past the bounds is fitted first (with the last entry's path for the marker).
std::string encodeRequest(const ReaderRequest& request);
std::string encodeReply(const ReaderReply& reply);
// nullopt for bytes that are not a well-formed message.
std::optional<ReaderRequest> decodeRequest(std::string_view payload);
std::optional<ReaderReply> decodeReply(std::string_view payload);

// The length prefix and the payload, ready to write.
std::string frameMessage(std::string_view payload);
// The payload length a 4-byte prefix announces.
std::uint32_t framedLength(const unsigned char prefix[4]);

}  // namespace lorvane
