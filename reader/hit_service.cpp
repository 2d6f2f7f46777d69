#include "reader/hit_service.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>

#include "hits/hit_finder.h"
#include "isolation/reader_protocol.h"
#include "matchers/failure_messages.h"

namespace lorvane {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
// The request in progress, the last one a stop was asked for, and whether they are the
// same. The handler and the request's start each set the flag after their own number,
// so whichever comes second sees both.
std::atomic<std::uint32_t> gCurrentRequest{0};
std::atomic<std::uint32_t> gStopFor{0};
std::atomic<bool> gStopRequested{false};

void onStopSignal(int, siginfo_t* info, void*) {
  const auto request = static_cast<std::uint32_t>(info->si_value.sival_int);
  gStopFor = request;
  gStopRequested = request == gCurrentRequest.load();
}

}  // namespace

void installHitInterrupt() {
  struct sigaction action {};
  action.sa_sigaction = onStopSignal;
  action.sa_flags = SA_RESTART | SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGUSR1, &action, nullptr);
  // Started with it blocked: a stop sent meanwhile arrives now.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGUSR1);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
}

bool hitStopRequested() {
  return gStopRequested.load(std::memory_order_relaxed);
}

HitReplyMessage outOfMemoryHitEnd() {
  HitReplyMessage end;
  end.end = true;
  end.totalExact = false;
  end.error = failure_messages::kReaderOutOfMemory;
  end.errorKind = FailureKind::kTooLarge;
  end.ending = true;
  return end;
}

bool answerHitRequest(const HitFindRequest& request, HitOverride override,
                      const volatile std::sig_atomic_t& allocationFailed,
                      const std::function<void(const std::string&)>& write) {
  // A stop of the request before this one that arrives late is no stop of this one.
  gCurrentRequest = request.number;
  gStopRequested = gStopFor.load() == request.number;
  HitReplyMessage end;
  end.end = true;
  HitBatchWriter batch;
  bool first = true;
  std::uint64_t sent = 0;
  auto flush = [&] {
    if (!batch.empty()) write(frameMessage(batch.take()));
  };
  try {
    if (!override || !override(request, end)) {
      hits::HitRequest find;
      find.texts = request.texts;
      find.matchCase = request.matchCase;
      find.allText = request.allText;
      find.ocr.enabled = request.ocr;
      find.ocr.languages = request.ocrLanguages;
      // Each page recognised is told at once: it renews the parent's time limit.
      find.onPageRecognised = [&] {
        flush();
        write(frameMessage(encodePageRecognised()));
      };
      find.limits = request.limits;
      find.cancel = &gStopRequested;
      find.onHit = [&](const hits::Hit& hit) {
        batch.add(hit);
        ++sent;
        if (first || batch.count() >= kHitsPerBatch || batch.bytes() >= kHitBatchBytes) {
          flush();
          first = false;
        }
      };
      hits::HitResult result = hits::findHits(request.path, find);
      flush();
      end.total = result.total;
      end.totalExact = result.totalExact;
      end.cancelled = result.cancelled;
      end.error = std::move(result.error);
      end.errorKind = result.errorKind;
    }
  } catch (const std::bad_alloc&) {
    end = outOfMemoryHitEnd();
  } catch (const std::exception& e) {
    end.error = e.what();
    end.errorKind = FailureKind::kOther;
  }
  // The memory ran out on the way (a reader may have caught that and reported it in
  // words of its own): the end says so, and the next file gets a fresh helper.
  if (allocationFailed) end = outOfMemoryHitEnd();
  end.total = std::max(end.total, sent);
  if (end.cancelled) end.totalExact = false;
  write(frameMessage(encodeHitEnd(end)));
  return end.ending;
}

}  // namespace lorvane
