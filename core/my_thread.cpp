#include "core/my_thread.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/event_channel.h"
#include "core/file_collector.h"
#include "core/reorder_window.h"
#include "isolation/reader_helpers.h"
#include "matchers/failure_log.h"
#include "matchers/shared_flags.h"
#include "platform/delimited_list.h"

namespace lorvane {

std::atomic<bool> terminateRequested{false};

struct TMyThread::RunState {
  std::atomic<bool> cancel{false};      // abandoned or terminated: end as soon as possible
  std::atomic<bool> abandoned{false};   // the front end no longer hears from the run
  std::atomic<bool> endHandled{false};  // runEnded has been carried out (or dropped)
  std::uint64_t logRun = 0;             // the run in the failure log
  std::shared_ptr<EventChannel> channel;
};

namespace {

// The time and memory limits as the front end has set them for the reader helpers.
ReadLimits readLimitsNow() {
  const ReaderHelperSettings settings = readerHelperSettings();
  return {settings.timeoutSeconds, settings.memoryLimitBytes};
}

// Finished files that wait for an earlier one before they are delivered: enough to
// keep every thread busy past a slow file, small enough to hold (a few bytes each).
constexpr std::size_t kReorderCapacity = 4096;

struct WorkerThread {
  std::thread thread;
  std::shared_ptr<TMyThread::RunState> state;
};

std::mutex gThreadMutex;
std::condition_variable gEndCv;                 // a run's end has been handled
std::vector<WorkerThread> gWorkers;             // started, not yet joined
std::shared_ptr<TMyThread::RunState> gCurrent;  // the front end's run, not abandoned
std::atomic<int> gWorkerSetting{0};
std::mutex gTextCacheMutex;
std::shared_ptr<cache::TextCache> gTextCache;
bool gHitsFollow = false;

// Takes out the threads of the runs that are over, to be joined without the lock (a
// run's end handling takes it): every run not abandoned (the front end starts a run
// only once the previous one has ended) and every abandoned one whose end has been
// handled.
std::vector<WorkerThread> takeFinishedLocked() {
  std::vector<WorkerThread> finished;
  for (auto it = gWorkers.begin(); it != gWorkers.end();) {
    if (!it->state->abandoned.load() || it->state->endHandled.load()) {
      finished.push_back(std::move(*it));
      it = gWorkers.erase(it);
    } else {
      ++it;
    }
  }
  return finished;
}

void join(std::vector<WorkerThread>& workers) {
  for (WorkerThread& w : workers)
    if (w.thread.joinable()) w.thread.join();
}

}  // namespace

// The matching of one run: its threads, the reorder window and the delivery.
class TMyThread::Matching {
 public:
  explicit Matching(TMyThread& worker) : worker_(worker), window_(kReorderCapacity) {}

  // Matches every file, on this thread and threads - 1 more; throws the error that
  // ended the run, if one did.
  void run(int threads) {
    std::vector<std::thread> helpers;
    const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)),
                                                     worker_.files_.size());
    for (std::size_t k = 1; k < wanted; ++k) {
      try {
        helpers.emplace_back([this] { helperThread(); });
      } catch (const std::system_error&) {
        break;  // out of threads: the ones started do the work
      }
    }
    matchFiles();
    for (std::thread& t : helpers) t.join();
    std::lock_guard lock(errorMutex_);
    if (error_) std::rethrow_exception(error_);
  }

 private:
  // What became of one file, waiting for its turn.
  struct Outcome {
    MatchOutcome match;
    std::exception_ptr error;  // a matcher let an error escape: it ends the run here
  };

  void helperThread() {
    failureLog().bindThisThread(worker_.state_->logRun);
    matchFiles();
    failureLog().bindThisThread(0);
  }

  bool stopped() const { return stopFlag.load() || worker_.cancelled(); }

  void matchFiles() {
    const std::size_t count = worker_.files_.size();
    while (!worker_.cancelled() && !window_.ended()) {
      const std::size_t number = next_.fetch_add(1);
      if (number >= count) {
        // This thread's helper writes what it holds for the cache before the run ends.
        finishKeeping(worker_.request_);
        return;
      }
      Outcome outcome;
      // After a stop only the next file in order is still searched, as by one thread
      // alone; the delivery of that file ends the run.
      const bool searchIt = !stopFlag.load() || number == window_.carriedOut();
      if (!searchIt || !window_.waitForRoom(number, [this] { return stopped(); })) {
        outcome.match.searched = false;  // taken, never searched: delivery ends before it
      } else {
        try {
          outcome.match = match(number, number < firstWordFailure_.load());
          if (outcome.match.wordFailed) noteWordFailure(number);
        } catch (...) {
          outcome.error = std::current_exception();
        }
      }
      try {
        window_.publish(number, std::move(outcome),
                        [this](std::size_t n, Outcome& o) { return deliver(n, o); });
      } catch (...) {
        // A front end's callback failed: the run ends with its error.
        std::lock_guard lock(errorMutex_);
        if (!error_) error_ = std::current_exception();
        return;
      }
      if (!searchIt) return;
    }
  }

  MatchOutcome match(std::size_t number, bool wordAvailable) {
    const bool knownRegular = number < worker_.regular_.size() && worker_.regular_[number];
    return matchFile(worker_.files_[number], knownRegular, worker_.request_, wordAvailable,
                     [this] { return worker_.cancelled(); });
  }

  void noteWordFailure(std::size_t number) {
    std::size_t first = firstWordFailure_.load();
    while (number < first && !firstWordFailure_.compare_exchange_weak(first, number)) {
    }
  }

  // One file's turn: exactly what one thread matching in list order reports.
  bool deliver(std::size_t number, Outcome& outcome) {
    // Word is available until the first file in list order for which it failed to
    // start; a ".doc" that went to Word in parallel with that file, but comes after
    // it, is read again by WPS, as it would have been one file after the other.
    if (!outcome.error && outcome.match.searched && outcome.match.toWord && wordGone_) {
      try {
        outcome.match = match(number, false);
      } catch (...) {
        outcome.error = std::current_exception();
      }
    }
    if (outcome.error) {
      std::lock_guard lock(errorMutex_);
      if (!error_) error_ = outcome.error;
      return false;
    }
    if (!outcome.match.searched) return false;
    if (outcome.match.wordFailed) wordGone_ = true;
    for (FailureEntry& entry : outcome.match.failures) failureLog().add(std::move(entry));
    ++finishes_;
    worker_.events_.showfinishes(finishes_);
    if (outcome.match.found) worker_.events_.addlist(worker_.files_[number]);
    // A stop ends the run after the file whose turn it was when it came.
    return !stopped();
  }

  TMyThread& worker_;
  ReorderWindow<Outcome> window_;
  std::atomic<std::size_t> next_{0};  // the next file to take
  std::int32_t finishes_ = 0;         // files delivered; the delivering thread's only
  // The first file (in list order) known so far for which Word failed to start; the
  // files after it go to WPS.
  std::atomic<std::size_t> firstWordFailure_{SIZE_MAX};
  bool wordGone_ = false;  // Word failed for a file delivered already; the delivering thread's
  std::mutex errorMutex_;
  std::exception_ptr error_;
};

TMyThread::TMyThread(std::shared_ptr<RunState> state, bool uselist, const std::string& apath,
                     const std::u16string& extnames, const std::u16string& afindtxt)
    : state_(std::move(state)),
      events_(*state_->channel),
      request_(RunRequest::forTexts(afindtxt, matchCaseFlag.load(), readLimitsNow())),
      Fuselist(uselist),
      workers_(workerCount(gWorkerSetting.load())) {
  request_.allText = allTextFlag.load();
  {
    std::lock_guard lock(gTextCacheMutex);
    request_.cache = gTextCache;
    request_.hitsFollow = gHitsFollow;
  }
  request_.ocr = ocrFlag();
  if (request_.ocr.enabled)
    request_.onPageRecognised = [] { recognisedPageCount.fetch_add(1, std::memory_order_relaxed); };
  if (uselist) {
    files_ = fileList();
  } else {
    criteria_ = searchCriteria();
    path = apath;
    extlist = splitDelimited(extnames, u',');
  }
}

void TMyThread::Create(SearchEvents& events, bool uselist, const std::string& apath,
                       const std::u16string& extnames, const std::u16string& afindtxt) {
  std::vector<WorkerThread> finished;
  {
    std::lock_guard lock(gThreadMutex);
    finished = takeFinishedLocked();
  }
  join(finished);
  std::lock_guard lock(gThreadMutex);
  terminateRequested = false;
  auto state = std::make_shared<RunState>();
  state->channel = EventChannel::create(events, [weak = std::weak_ptr<RunState>(state)] {
    if (auto s = weak.lock()) s->endHandled = true;
    { std::lock_guard wake(gThreadMutex); }
    gEndCv.notify_all();
  });
  auto worker =
      std::unique_ptr<TMyThread>(new TMyThread(state, uselist, apath, extnames, afindtxt));
  state->logRun = failureLog().beginRun();
  std::thread thread([w = std::move(worker)]() mutable {
    w->run();
    w.reset();
  });
  gWorkers.push_back({std::move(thread), state});
  gCurrent = std::move(state);
}

void TMyThread::setWorkers(int workers) {
  gWorkerSetting = std::clamp(workers, 0, kMaxWorkers);
}

void TMyThread::setTextCache(std::shared_ptr<cache::TextCache> textCache, bool hitsFollow) {
  std::lock_guard lock(gTextCacheMutex);
  gTextCache = std::move(textCache);
  gHitsFollow = hitsFollow;
}

int TMyThread::workerCount(int setting) {
  if (setting > 0) return std::min(setting, kMaxWorkers);
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return static_cast<int>(std::clamp<long>(online, 1, kMaxWorkers));
}

void TMyThread::abandon() {
  std::shared_ptr<RunState> state;
  {
    std::lock_guard lock(gThreadMutex);
    if (!gCurrent) return;
    state = std::move(gCurrent);
    gCurrent.reset();
    state->abandoned = true;
    state->cancel = true;
    failureLog().endRun(state->logRun);
  }
  // Outside the lock: this may wait for a callback in progress on a worker thread.
  state->channel->abandon();
}

bool TMyThread::allRunsEnded() {
  std::lock_guard lock(gThreadMutex);
  for (const WorkerThread& w : gWorkers)
    if (!w.state->endHandled.load()) return false;
  return true;
}

bool TMyThread::waitUntilAllRunsEnded(std::chrono::milliseconds timeout) {
  std::unique_lock lock(gThreadMutex);
  return gEndCv.wait_for(lock, timeout, [] {
    for (const WorkerThread& w : gWorkers)
      if (!w.state->endHandled.load()) return false;
    return true;
  });
}

void TMyThread::terminateAndWait() {
  terminateRequested = true;
  stopFlag = true;
  {
    std::lock_guard lock(gThreadMutex);
    for (WorkerThread& w : gWorkers) w.state->cancel = true;
  }
  waitForEnd();
}

void TMyThread::waitForEnd() {
  std::vector<WorkerThread> workers;
  {
    std::lock_guard lock(gThreadMutex);
    workers.swap(gWorkers);
  }
  join(workers);
}

void TMyThread::run() {
  failureLog().bindThisThread(state_->logRun);
  std::string error;
  try {
    Execute();
  } catch (const std::exception& e) {
    error = e.what();
    if (error.empty()) error = "搜索因错误而中止";
  } catch (...) {
    error = "搜索因未知错误而中止";
  }
  events_.runEnded(error);
  failureLog().bindThisThread(0);
}

bool TMyThread::cancelled() const {
  return state_->cancel.load() || terminateRequested.load();
}

void TMyThread::Execute() {
  if (!Fuselist) {
    // The candidates counted so far, a few times a second, so that a long walk shows
    // that it is going on.
    // The first folder is reported at once.
    auto lastShown = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    const Collector* counting = nullptr;
    auto walking = [this, &lastShown, &counting] {
      const auto now = std::chrono::steady_clock::now();
      if (counting && now - lastShown >= std::chrono::milliseconds(100)) {
        lastShown = now;
        events_.showcollecting(static_cast<std::int32_t>(counting->collectedSoFar()));
      }
      return cancelled();
    };
    Collector collector(criteria_, files_, walking, &regular_);
    counting = &collector;
    for (const std::string& folder : splitDelimited(path, ';'))
      collector.searchfile(folder, extlist);
    if (cancelled()) return;
  }
  filecounts = static_cast<std::int32_t>(files_.size());
  events_.showfilecounts(filecounts);
  Matching(*this).run(workers_);
}

}  // namespace lorvane
