#include "isolation/hit_helpers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "hits/kept_hits.h"
#include "isolation/helper_process.h"
#include "isolation/hit_protocol.h"
#include "matchers/document_kind.h"
#include "matchers/failure_messages.h"

namespace lorvane {
namespace {

namespace msg = failure_messages;
using helper_process::Clock;
using helper_process::HelperProcess;
using helper_process::Outcome;

// How long a helper asked to stop may take before it is ended.
constexpr auto kStopGrace = std::chrono::seconds(2);
// How often a wait for the helper looks at the caller's cancel flag.
constexpr auto kCancelPoll = std::chrono::milliseconds(50);
constexpr std::size_t kMaxIdleHelpers = 4;

struct PooledHelper {
  std::string program;
  std::uint64_t memoryLimit = 0;
  std::unique_ptr<HelperProcess> process;
};

std::mutex gPoolMutex;
std::vector<PooledHelper>& idleHelpers() {
  static auto* pool = new std::vector<PooledHelper>;  // ended by the helpers' death signal
  return *pool;
}

std::string formatted(const char* pattern, int value) {
  char text[96];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Helpers die with the thread that started them: they are all started from one thread
// that lives as long as the program, so a helper outlives the caller that needed it
// first and serves the callers after it.
class Starter {
 public:
  static Starter& instance() {
    static auto* starter = new Starter;  // never destroyed: its thread never ends
    return *starter;
  }
  std::unique_ptr<HelperProcess> start(const ReaderHelperSettings& settings, std::string& error) {
    Job job;
    job.settings = &settings;
    std::unique_lock lock(mutex_);
    if (!thread_) {
      try {
        thread_ = true;
        std::thread([this] { loop(); }).detach();
      } catch (const std::system_error&) {
        thread_ = false;
        lock.unlock();
        return HelperProcess::start(settings, error);  // no thread: from this one
      }
    }
    jobs_.push_back(&job);
    wanted_.notify_one();
    done_.wait(lock, [&] { return job.done; });
    error = std::move(job.error);
    return std::move(job.process);
  }

 private:
  struct Job {
    const ReaderHelperSettings* settings = nullptr;
    std::string error;
    std::unique_ptr<HelperProcess> process;
    bool done = false;
  };
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wanted_.wait(lock, [&] { return !jobs_.empty(); });
      Job* job = jobs_.front();
      jobs_.pop_front();
      lock.unlock();
      job->process = HelperProcess::start(*job->settings, job->error);
      lock.lock();
      job->done = true;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wanted_, done_;
  std::deque<Job*> jobs_;
  bool thread_ = false;
};

// An idle helper started with these settings, or nullptr.
std::unique_ptr<HelperProcess> takeIdle(const ReaderHelperSettings& settings) {
  std::lock_guard lock(gPoolMutex);
  auto& pool = idleHelpers();
  for (auto it = pool.begin(); it != pool.end(); ++it) {
    if (it->program == settings.program && it->memoryLimit == settings.memoryLimitBytes) {
      std::unique_ptr<HelperProcess> p = std::move(it->process);
      pool.erase(it);
      return p;
    }
  }
  return nullptr;
}

void giveBack(const ReaderHelperSettings& settings, std::unique_ptr<HelperProcess> process) {
  std::unique_ptr<HelperProcess> surplus;  // ended outside the lock
  std::lock_guard lock(gPoolMutex);
  auto& pool = idleHelpers();
  if (pool.size() >= kMaxIdleHelpers) {
    surplus = std::move(pool.front().process);
    pool.erase(pool.begin());
  }
  pool.push_back({settings.program, settings.memoryLimitBytes, std::move(process)});
}

hits::HitResult failed(hits::HitResult result, std::string reason,
                       FailureKind kind = FailureKind::kOther) {
  result.error = std::move(reason);
  result.errorKind = kind;
  return result;
}

// One file's exchange with a helper. helper is reset when it must not be reused.
hits::HitResult exchange(std::unique_ptr<HelperProcess>& helper, std::uint32_t number,
                         const std::string& framed, const hits::HitRequest& request,
                         const ReaderHelperSettings& settings, bool& notTaken) {
  hits::HitResult result;
  notTaken = false;
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(settings.timeoutSeconds);
  Outcome o = helper->send(framed, deadline);
  bool first = true, interrupted = false;
  auto stopIfAsked = [&] {
    if (interrupted || !request.cancel || !request.cancel->load()) return;
    helper->interrupt(number);
    interrupted = true;
    deadline = std::min(deadline, Clock::now() + kStopGrace);
  };
  while (o == Outcome::kReply) {
    // Wait for the next message, looking at the cancel flag meanwhile (also between
    // batches that come without a pause).
    stopIfAsked();
    while (!helper->waitReadable(std::min(deadline, Clock::now() + kCancelPoll))) {
      stopIfAsked();
      if (Clock::now() >= deadline) break;
    }
    std::string payload;
    o = helper->receive(payload, deadline, first);
    first = false;
    if (o != Outcome::kReply) break;
    if (isPageRecognised(payload)) {
      // With OCR the time limit counts per recognised page (not after a stop).
      if (!interrupted) deadline = Clock::now() + std::chrono::seconds(settings.timeoutSeconds);
      continue;
    }
    std::optional<HitReplyMessage> m = decodeHitReply(payload);
    if (!m || m->hits.size() > request.limits.maxListed - result.hits.size()) {
      o = Outcome::kBadReply;
      break;
    }
    if (m->end) {
      if (m->total < result.hits.size()) {
        o = Outcome::kBadReply;
        break;
      }
      result.total = m->total;
      result.totalExact = m->totalExact;
      result.cancelled = m->cancelled;
      result.error = std::move(m->error);
      result.errorKind = m->errorKind;
      if (m->ending) helper.reset();
      return result;
    }
    // The time the caller takes over its hits (a full terminal, say) is not the helper's.
    const Clock::time_point handedOver = Clock::now();
    for (hits::Hit& hit : m->hits) {
      result.hits.push_back(std::move(hit));
      if (request.onHit) request.onHit(result.hits.back());
    }
    deadline += Clock::now() - handedOver;
  }

  result.total = result.hits.size();
  // The count stopped with the helper: not exact.
  result.totalExact = false;
  const bool cancelled = request.cancel && request.cancel->load();
  switch (o) {
    case Outcome::kNotTaken:
      notTaken = true;
      result.error = helper->end();
      helper.reset();
      return result;
    case Outcome::kTimeout:
      helper->end(true);  // given up on: killed at once
      helper.reset();
      if (cancelled) {
        result.cancelled = true;
        return result;
      }
      return failed(std::move(result), formatted(msg::kReaderTimedOut, settings.timeoutSeconds),
                    FailureKind::kTimedOut);
    case Outcome::kGone: {
      std::string reason = helper->end();
      helper.reset();
      return failed(std::move(result), reason);
    }
    case Outcome::kBadReply:
    case Outcome::kReply:
      break;
  }
  helper.reset();
  return failed(std::move(result), msg::kReaderBadReply);
}

}  // namespace

hits::HitResult findHitsInHelper(const std::string& path, const hits::HitRequest& request) {
  const ReaderHelperSettings settings = readerHelperSettings();
  // As the search reads them: the kinds its registry row reads in a helper go to one.
  if (settings.inProcess || !documentKindRow(documentKindFor(path, request.ocr.enabled)).inHelper)
    return hits::findHits(path, request);
  // What the search kept of the file answers at once, without a helper.
  if (request.cache) {
    try {
      if (std::optional<hits::HitResult> kept = hits::findKeptHits(*request.cache, path, request))
        return std::move(*kept);
    } catch (const std::exception&) {
      // (Out of memory making them, say: the helper reads the file, under its limits.)
    }
  }

  hits::HitResult refused;
  refused.totalExact = false;
  if (request.texts.size() > kMaxHitTextUnits)
    return failed(std::move(refused), msg::kReaderRequestTooLarge);
  static std::atomic<std::uint32_t> lastNumber{0};
  HitFindRequest message;
  message.number = ++lastNumber;
  message.path = path;
  message.texts = request.texts;
  message.matchCase = request.matchCase;
  message.allText = request.allText;
  message.ocr = request.ocr.enabled;
  message.ocrLanguages = request.ocr.languages;
  message.limits = request.limits;
  message.limits.maxListed = std::min<std::size_t>(message.limits.maxListed, UINT32_MAX);
  const std::string payload = encodeHitRequest(message);
  if (payload.size() > kMaxReaderMessageBytes)
    return failed(std::move(refused), msg::kReaderRequestTooLarge);
  const std::string framed = frameMessage(payload);

  // A helper that ended while idle (killed from outside, say) is replaced: once when it
  // is found ended, once more when it ends just as the request is written.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::unique_ptr<HelperProcess> helper = takeIdle(settings);
    if (helper && !helper->running()) helper.reset();
    if (!helper) {
      std::string error;
      helper = Starter::instance().start(settings, error);
      if (!helper) return failed(std::move(refused), msg::kReaderNotStarted + error);
    }
    bool notTaken = false;
    hits::HitResult result = exchange(helper, message.number, framed, request, settings, notTaken);
    if (notTaken && attempt == 0) continue;
    if (helper) giveBack(settings, std::move(helper));
    return result;
  }
  return refused;  // not reached
}

void endIdleHitHelpers() {
  std::vector<PooledHelper> ended;
  {
    std::lock_guard lock(gPoolMutex);
    ended.swap(idleHelpers());
  }
}

}  // namespace lorvane
