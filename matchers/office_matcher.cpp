#include "matchers/office_matcher.h"

#include <exception>
#include <new>

#include "matchers/failure_log.h"
#include "matchers/failure_messages.h"
#include "matchers/unit_search.h"
#include "office/document_server.h"
#include "office/office_messages.h"

namespace lorvane {
namespace {

// Each text in order until one is found. Throws what the search throws.
bool findAny(const office::MainText& text, const RunRequest& request) {
  if (request.keep) {
    // One unit: a text never holds the paragraph marks that divide the main text.
    request.keep->setComparison(UnitComparison::kText);
    request.keep->add(0, text.text());
    return false;
  }
  for (const std::u16string& t : request.textList)
    if (text.find(t, request.matchCase)) return true;
  return false;
}

// The search of an opened document: its failure is logged under message, and the
// answer is false (no text had been found before it: each search is one step).
bool searchDocument(const office::MainText& text, const RunRequest& request, const char* message,
                    const std::string& path) {
  try {
    return findAny(text, request);
  } catch (const std::bad_alloc&) {
    // The upper-cased copy of a long text for a search without match case.
    failureLog().add(message, office_messages::kOutOfMemory, path, FailureKind::kTooLarge);
  } catch (const std::exception& e) {
    failureLog().add(message, e, path);
  }
  return false;
}

}  // namespace

bool findinword(const std::string& path, const RunRequest& request, bool& wordUnavailable) {
  office::DocumentServer* word = nullptr;
  try {
    bool started = false;
    word = &office::DocumentServer::attachOrStart(office::kWordProgId, started);
    // A Word already running stays as it is.
    if (started) word->hide();
  } catch (const std::exception& e) {
    // No word processor: no fault of the file's. One field: the path follows a line end.
    failureLog().add(std::string(failure_messages::kWordCreate) + e.what() + "\r\n" + path,
                     FailureKind::kOther);
    wordUnavailable = true;
    return false;
  }
  office::MainText text;
  try {
    text = word->open(path, request.allText);
  } catch (const std::exception& e) {
    failureLog().add(failure_messages::kWordOpen, e, path);
    return false;
  }
  return searchDocument(text, request, failure_messages::kWordFind, path);
}

bool findinwps(const std::string& path, const RunRequest& request) {
  office::DocumentServer* wps = nullptr;
  try {
    bool started = false;
    wps = &office::DocumentServer::attachOrStart(office::kWpsProgId, started);
  } catch (const std::exception& e) {
    failureLog().add(failure_messages::kWpsCreate, e.what(), path, FailureKind::kOther);
    return false;
  }
  // Hidden whether attached to or started. A failure here is not the file's: it
  // escapes and ends the run.
  wps->hide();
  office::MainText text;
  try {
    text = wps->open(path, request.allText);
  } catch (const std::exception& e) {
    failureLog().add(failure_messages::kWpsOpen, e, path);
    return false;
  }
  return searchDocument(text, request, failure_messages::kWpsFind, path);
}

}  // namespace lorvane
