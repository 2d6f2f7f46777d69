#include "isolation/reader_helpers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

#include "cache/text_cache.h"
#include "isolation/helper_process.h"
#include "matchers/exclusive_reader.h"
#include "matchers/failure_log.h"
#include "matchers/failure_messages.h"

namespace lorvane {
namespace {

namespace msg = failure_messages;
using helper_process::Clock;
using helper_process::HelperProcess;
using helper_process::Outcome;

std::mutex gSettingsMutex;
ReaderHelperSettings gSettings;

std::string formatted(const char* pattern, int value) {
  char text[96];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// The calling thread's helper; killed and reaped when the thread ends.
thread_local std::unique_ptr<HelperProcess> tHelper;

// The helper's failures are no fault the file is known to have (a crash, an exit, a
// malformed reply, a helper that cannot start) unless they say otherwise.
void addReaderFailure(const std::string& reason, const std::string& path,
                      FailureKind kind = FailureKind::kOther) {
  failureLog().add(msg::kReader, reason, path, kind);
}

}  // namespace

void setReaderHelperSettings(const ReaderHelperSettings& settings) {
  std::lock_guard lock(gSettingsMutex);
  gSettings = settings;
  gSettings.timeoutSeconds = std::max(1, settings.timeoutSeconds);
}

ReaderHelperSettings readerHelperSettings() {
  std::lock_guard lock(gSettingsMutex);
  return gSettings;
}

namespace {

bool readInThisProcess(DocumentKind kind, const std::string& path, const RunRequest& run,
                       ReadNotes& notes) {
  std::lock_guard lock(exclusiveReaderMutex());
  return documentKindRow(kind).read(path, run, notes);
}

// Writes the request and reads its reply. Each page the helper says it has recognised
// is passed on to the run and renews the time limit: with OCR the limit counts per
// page (a page's own recognition is bounded in the helper, ocr::kPageSeconds).
Outcome exchange(HelperProcess& helper, const std::string& framed, const RunRequest& run,
                 int timeoutSeconds, Clock::time_point& deadline, ReaderReply& reply) {
  Outcome o = helper.send(framed, deadline);
  if (o != Outcome::kReply) return o;
  std::string payload;
  for (bool first = true;; first = false) {
    o = helper.receive(payload, deadline, first);
    if (o != Outcome::kReply) return o;
    if (!isPageRecognised(payload)) break;
    if (run.onPageRecognised) run.onPageRecognised();
    deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  }
  std::optional<ReaderReply> decoded = decodeReply(payload);
  if (!decoded) return Outcome::kBadReply;
  reply = std::move(*decoded);
  return Outcome::kReply;
}

}  // namespace

bool matchInHelper(DocumentKind kind, const std::string& path, const RunRequest& run,
                   ReadNotes& notes) {
  if (readerHelperSettings().inProcess) return readInThisProcess(kind, path, run, notes);
  ReaderRequest request;
  request.kind = kind;
  request.matchCase = run.matchCase;
  request.allText = run.allText;
  request.ocr = run.ocr.enabled;
  request.ocrLanguages = run.ocr.languages;
  request.path = path;
  request.texts = run.texts;
  if (run.cache && run.cache->enabled()) {
    request.cacheFolder = run.cache->folder();
    request.cacheLimitBytes = run.cache->limitBytes();
    request.hitsFollow = run.hitsFollow;
  }
  std::string payload = encodeRequest(request);
  if (payload.size() > kMaxReaderMessageBytes) {
    addReaderFailure(msg::kReaderRequestTooLarge, path);
    return false;
  }
  const std::string framed = frameMessage(payload);
  // How helpers start comes from the settings; the limits from the run.
  ReaderHelperSettings settings = readerHelperSettings();
  settings.memoryLimitBytes = run.limits.memoryLimitBytes;
  const int timeoutSeconds = std::max(1, run.limits.fileTimeoutSeconds);
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);

  ReaderReply reply;
  Outcome outcome = Outcome::kNotTaken;
  std::string endReason;
  // A helper that ended between two files (after running out of memory, or killed
  // from outside) is replaced before it is given the file: once when it is found
  // ended, once more when it ends just as the request is written.
  for (int attempt = 0; attempt < 2 && outcome == Outcome::kNotTaken; ++attempt) {
    if (tHelper && !tHelper->running()) tHelper.reset();
    if (!tHelper) {
      std::string error;
      tHelper = HelperProcess::start(settings, error);
      // No helper can be started (its program is missing, or no process can be made):
      // the file is read here rather than losing what its own reader would say of it.
      if (!tHelper) return readInThisProcess(kind, path, run, notes);
    }
    outcome = exchange(*tHelper, framed, run, timeoutSeconds, deadline, reply);
    if (outcome == Outcome::kNotTaken) {
      endReason = tHelper->end();
      tHelper.reset();
    }
  }

  switch (outcome) {
    case Outcome::kReply:
      notes = reply.notes;
      if (!reply.cacheOff.empty() && run.cache) run.cache->turnOffFor(reply.cacheOff);
      if (reply.ending) tHelper.reset();
      for (FailureEntry& entry : reply.entries) failureLog().add(std::move(entry));
      // The reader let an error escape: it ends the run, as in this process.
      if (!reply.runError.empty()) throw ReaderError(reply.runError);
      return reply.found;
    case Outcome::kTimeout:
      // Given up on: killed at once, so the file costs the time limit and no more.
      tHelper->end(true);
      tHelper.reset();
      addReaderFailure(formatted(msg::kReaderTimedOut, timeoutSeconds), path,
                       FailureKind::kTimedOut);
      return false;
    case Outcome::kGone:
      endReason = tHelper->end();
      tHelper.reset();
      addReaderFailure(endReason, path);
      return false;
    case Outcome::kNotTaken:
      addReaderFailure(endReason, path);
      return false;
    case Outcome::kBadReply:
      tHelper->end(true);
      tHelper.reset();
      addReaderFailure(msg::kReaderBadReply, path);
      return false;
  }
  return false;
}

void finishKeeping(const RunRequest& run) {
  if (!tHelper || !run.cache || !run.cache->enabled() || !tHelper->running()) return;
  ReaderRequest request;
  request.finishKeeping = true;
  request.cacheFolder = run.cache->folder();
  request.cacheLimitBytes = run.cache->limitBytes();
  const int timeoutSeconds = std::max(1, run.limits.fileTimeoutSeconds);
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  ReaderReply reply;
  if (exchange(*tHelper, frameMessage(encodeRequest(request)), run, timeoutSeconds, deadline,
               reply) == Outcome::kReply) {
    if (!reply.cacheOff.empty()) run.cache->turnOffFor(reply.cacheOff);
    return;
  }
  tHelper->end(true);
  tHelper.reset();
}

void endThisThreadsHelper() {
  tHelper.reset();
}

}  // namespace lorvane
