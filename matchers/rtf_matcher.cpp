/*
 * Answers whether an RTF file holds one of the texts by loading its text whole and walking it unit
 * by unit. rtfFileText throws for a file it cannot accept, and findinrtf turns that into
 * findAsItsContent's answer or a failure entry. When the request has a sink, the units go there
 * and are not matched.
 */
#include "matchers/rtf_matcher.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "matchers/content_kind.h"
#include "matchers/failure_log.h"
#include "matchers/failure_messages.h"
#include "matchers/shared_flags.h"
#include "matchers/text_unit_matcher.h"
#include "matchers/unit_search.h"
#include "office/document_loader.h"
#include "office/rtf_reader.h"
#include "platform/file_system.h"

namespace lorvane {
namespace {

// Our own reasons, in the words of the document server's.
constexpr const char* kCannotReadFile = "The file could not be read: ";
constexpr const char* kTooLarge = "The file is too large to open as a document.";
constexpr const char* kNotRtf =
    "The file is not a Rich Text Format document (it does not begin "
    "with \"{\\rtf\").";

}  // namespace

std::u16string rtfFileText(const std::string& path, StoryMarks* stories) {
  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  // A failed size query does not stop here: the read below decides.
  if (!ec && size > office::kMaxDocumentBytes) throw ReaderError(kTooLarge, FailureKind::kTooLarge);
  std::string bytes, error;
  if (!readWholeFile(path, bytes, &error))
    throw ReaderError(kCannotReadFile + error, FailureKind::kReadError);
  if (!office::looksLikeRtf(bytes)) throw ReaderError(kNotRtf, FailureKind::kDamaged);
  return office::rtfMainText(bytes, stories);
}

bool findinrtf(const std::string& path, const std::u16string& texts) {
  return findinrtf(path, RunRequest::forTexts(texts, matchCaseFlag.load()));
}

bool findinrtf(const std::string& path, const RunRequest& request) {
  const std::u16string& texts = request.texts;
  TextUnitMatcher matcher(texts, request.matchCase);
  // With a sink the document is read even when there is nothing to find, since its units are kept,
  // not matched.
  if (matcher.nothingToFind() && !request.keep) return false;
  try {
    StoryMarks stories;
    const std::u16string text = rtfFileText(path, request.allText ? &stories : nullptr);
    std::u16string_view rest = text;
    if (request.keep) request.keep->setComparison(UnitComparison::kText);
    // A kept unit's place is its number among all units, empty ones too (as hits count).
    for (std::uint64_t place = 0; !rest.empty(); ++place) {
      std::size_t end = 0;
      while (end < rest.size() && !isRtfUnitEnd(rest[end])) ++end;
      // For "a\r\rb" the places are 0 and 2: the empty unit is skipped but still counted.
      if (end > 0 && request.keep) request.keep->add(place, rest.substr(0, end));
      if (end > 0 && !request.keep && matcher.matches(rest.substr(0, end))) return true;
      // The last unit may have no end character, and removing more than is left would be
      // undefined.
      rest.remove_prefix(end < rest.size() ? end + 1 : end);
    }
    return false;
  } catch (const std::exception& e) {
    // Asked before logging, so a file answered this way gets no entry here.
    if (std::optional<bool> found = findAsItsContent(DocumentKind::kRtf, path, request))
      return *found;
    failureLog().add(failure_messages::kRtf, e, path);
    return false;
  }
}

}  // namespace lorvane
