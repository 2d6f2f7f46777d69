#include "reader/reader_service.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "cache/store_queue.h"
#include "cache/text_cache.h"
#include "isolation/hit_protocol.h"
#include "matchers/document_kind.h"
#include "matchers/failure_log.h"
#include "matchers/failure_messages.h"
#include "matchers/run_request.h"
#include "matchers/unit_search.h"
#include "reader/hit_service.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LORVANE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LORVANE_SANITIZED 1
#endif
#endif

namespace lorvane {
namespace {

constexpr int kExitUsage = 2;
constexpr int kExitProtocol = 3;
constexpr int kExitOrphan = 4;
constexpr int kExitOutOfMemory = 5;

// Set when an allocation has failed during the current request.
volatile sig_atomic_t gAllocationFailed = 0;
// The reply "out of memory" for the file in progress, ready before its reader runs:
// a crash handler can only write what is already there.
std::string gOutOfMemoryReply;

void noteFailedAllocation() {
  // (The cache's writer runs beside the reader: its failure is not the document's.)
  if (!cache::StoreQueue::onWriterThread()) gAllocationFailed = 1;
  throw std::bad_alloc();
}

void writeAllOrGiveUp(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// A reader that dies of a fault right after an allocation failed (PDFium ends the
// process when its allocator runs dry) has run out of memory: the file gets that
// reply. Any other fault ends the helper with its signal, which the parent reports.
void onFatalSignal(int signal) {
  if (gAllocationFailed || errno == ENOMEM) {
    writeAllOrGiveUp(STDOUT_FILENO, gOutOfMemoryReply.data(), gOutOfMemoryReply.size());
    _exit(kExitOutOfMemory);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);  // delivered with its default action once this handler returns
}

void installFatalSignalHandlers() {
  static char alternateStack[64 * 1024];  // a stack overflow still reaches the handler
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  ::sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP})
    ::sigaction(s, &action, nullptr);
}

bool readExactly(char* into, std::size_t n) {
  while (n > 0) {
    ssize_t got = ::read(STDIN_FILENO, into, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    into += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool parseNumber(const char* text, unsigned long long& value) {
  if (!text || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text, &end, 10);
  return errno == 0 && *end == '\0';
}

FailureEntry outOfMemoryEntry(const std::string& path) {
  return {
      std::string(failure_messages::kReader) + failure_messages::kReaderOutOfMemory + "|" + path,
      FailureKind::kTooLarge};
}

// The text cache the helper keeps documents in, and the queue that writes to it beside
// the reading: opened on the first request that names its folder, kept for the
// helper's life.
struct HelperCache {
  std::unique_ptr<cache::TextCache> cache;
  std::unique_ptr<cache::StoreQueue> queue;  // (ended first: it writes to cache)
};

HelperCache& helperCache() {
  static HelperCache opened;
  return opened;
}

cache::StoreQueue* helperStore(const ReaderRequest& request) {
  if (request.cacheFolder.empty()) return nullptr;
  HelperCache& opened = helperCache();
  if (!opened.cache || opened.cache->folder() != request.cacheFolder) {
    opened.queue.reset();
    opened.cache = std::make_unique<cache::TextCache>(request.cacheFolder, request.cacheLimitBytes);
    opened.queue = std::make_unique<cache::StoreQueue>(
        *opened.cache, [](const cache::Document& document) { return unitFilter(document); });
  }
  return opened.queue.get();
}

// What is still waiting to be kept is written before the helper ends.
void endHelperCache() {
  helperCache().queue.reset();
}

// Reads the whole document, keeps what it yields in the cache when the file stayed
// the same while it was read, and answers from that as the reader would have.
bool readAndKeep(const ReaderRequest& request, const RunRequest& run, cache::StoreQueue& store,
                 ReaderReply& reply) {
  const std::optional<cache::EntryKey> key = keptEntryKey(request.path, request.kind, run);
  UnitSink sink;
  if (key) sink.expect(static_cast<std::uint64_t>(std::max<std::int64_t>(key->file.size, 0)));
  RunRequest keeping = run;
  keeping.keep = &sink;
  documentKindRow(request.kind).read(request.path, keeping, reply.notes);
  cache::Document kept = sink.finish(failureLog().entriesWithKinds());
  failureLog().clear();
  const KeptAnswer answer = answerFromUnits(kept, run);
  reply.entries = answer.failures;
  // A document whose password stopped the reader keeps nothing but its entry; a file
  // that no Word could open is not the file's fault and is read again next time.
  const bool encrypted =
      std::any_of(kept.failures.begin(), kept.failures.end(), [](const cache::CachedFailure& f) {
        return f.kind == static_cast<std::uint8_t>(FailureKind::kEncrypted);
      });
  if (encrypted) kept.clearUnits();
  if (key && !reply.notes.wordUnavailable && !gAllocationFailed &&
      cache::identityOf(request.path) == key->file) {
    store.add(*key, std::move(kept));
    // A document that holds a text is written before the answer goes when its hits
    // are what the program asks for next: they then come from the cache.
    if (answer.found && request.hitsFollow) store.drain();
    if (!store.cache().enabled()) reply.cacheOff = store.cache().reason();
  }
  return answer.found;
}

ReaderReply answer(const ReaderRequest& request, ReaderOverride override) {
  failureLog().clear();
  gAllocationFailed = 0;
  errno = 0;
  ReaderReply reply;
  try {
    if (!override || !override(request, reply)) {
      RunRequest run = RunRequest::forTexts(request.texts, request.matchCase);
      run.allText = request.allText;
      run.ocr.enabled = request.ocr;
      run.ocr.languages = request.ocrLanguages;
      // Each page recognised is told to the parent at once (it renews the time limit).
      run.onPageRecognised = [] {
        const std::string framed = frameMessage(encodePageRecognised());
        writeAllOrGiveUp(STDOUT_FILENO, framed.data(), framed.size());
      };
      cache::StoreQueue* store = helperStore(request);
      if (store && store->cache().enabled() && documentKindRow(request.kind).readerVersion != 0)
        reply.found = readAndKeep(request, run, *store, reply);
      else
        reply.found = documentKindRow(request.kind).read(request.path, run, reply.notes);
    }
    std::vector<FailureEntry> logged = failureLog().entriesWithKinds();
    reply.entries.insert(reply.entries.end(), logged.begin(), logged.end());
  } catch (const std::bad_alloc&) {
    gAllocationFailed = 1;
  } catch (const std::exception& e) {
    // Escaped from the reader: by the readers' contract an error that ends the run.
    reply.entries = failureLog().entriesWithKinds();
    reply.runError = e.what();
    if (reply.runError.empty()) reply.runError = "error";
  }
  // The memory ran out on the way (a reader may have caught that and reported it
  // in words of its own): one entry that says so, and a fresh helper next time.
  if (gAllocationFailed && !reply.found) {
    reply.entries = {outOfMemoryEntry(request.path)};
    reply.ending = true;
  }
  failureLog().clear();
  fitReply(reply, request.path);
  return reply;
}

}  // namespace

int runReaderService(int argc, char** argv, ReaderOverride override, HitOverride hitOverride) {
  unsigned long long parent = 0, memoryLimit = 0;
  if (argc != 4 || std::string(argv[1]) != "--serve" || !parseNumber(argv[2], parent) ||
      !parseNumber(argv[3], memoryLimit)) {
    std::fputs("lorvane-reader is started by lorvane and lorvane-cli, not by hand.\n", stderr);
    return kExitUsage;
  }
  // Die with the parent; if it has died already (before this call), end now.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (static_cast<unsigned long long>(::getppid()) != parent) return kExitOrphan;
#ifndef LORVANE_SANITIZED
  // (The sanitizers reserve terabytes of address space for themselves.)
  if (memoryLimit > 0) {
    rlimit limit{static_cast<rlim_t>(memoryLimit), static_cast<rlim_t>(memoryLimit)};
    ::setrlimit(RLIMIT_AS, &limit);
  }
#endif
  ::signal(SIGPIPE, SIG_IGN);  // a parent gone mid-reply: the write fails, the loop ends
  // A file-size limit makes a write to the text cache fail (EFBIG), as a full disk does,
  // rather than end the helper.
  ::signal(SIGXFSZ, SIG_IGN);
  std::set_new_handler(noteFailedAllocation);
  installFatalSignalHandlers();
  installHitInterrupt();
  struct EndCache {
    ~EndCache() { endHelperCache(); }
  } endCache;

  for (;;) {
    unsigned char prefix[4];
    if (!readExactly(reinterpret_cast<char*>(prefix), sizeof prefix)) return 0;  // input ended
    std::uint32_t length = framedLength(prefix);
    if (length > kMaxReaderMessageBytes) return kExitProtocol;
    std::string payload(length, '\0');
    if (!readExactly(payload.data(), length)) return kExitProtocol;
    if (isHitRequest(payload)) {
      std::optional<HitFindRequest> hitRequest = decodeHitRequest(payload);
      if (!hitRequest) return kExitProtocol;
      gOutOfMemoryReply = frameMessage(encodeHitEnd(outOfMemoryHitEnd()));
      gAllocationFailed = 0;
      errno = 0;
      const bool ending = answerHitRequest(
          *hitRequest, hitOverride, gAllocationFailed,
          [](const std::string& m) { writeAllOrGiveUp(STDOUT_FILENO, m.data(), m.size()); });
      if (ending) return kExitOutOfMemory;
      continue;
    }
    std::optional<ReaderRequest> request = decodeRequest(payload);
    if (!request) return kExitProtocol;
    if (request->finishKeeping) {
      ReaderReply finished;
      if (HelperCache& opened = helperCache(); opened.queue) {
        opened.queue->drain();
        if (!opened.cache->enabled()) finished.cacheOff = opened.cache->reason();
      }
      const std::string framed = frameMessage(encodeReply(finished));
      writeAllOrGiveUp(STDOUT_FILENO, framed.data(), framed.size());
      continue;
    }

    ReaderReply outOfMemory;
    outOfMemory.ending = true;
    outOfMemory.entries = {outOfMemoryEntry(request->path)};
    gOutOfMemoryReply = frameMessage(encodeReply(outOfMemory));

    ReaderReply reply = answer(*request, override);
    std::string framed = frameMessage(encodeReply(reply));
    writeAllOrGiveUp(STDOUT_FILENO, framed.data(), framed.size());
    if (reply.ending) return kExitOutOfMemory;
  }
}

}  // namespace lorvane
