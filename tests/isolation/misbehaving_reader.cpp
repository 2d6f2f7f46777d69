// A reader helper for the tests: lorvane-reader's own service, with readers that
// misbehave on purpose or answer what a test asks, chosen by a word in the file's name
// ("x.crash.pdf"). Any other file is read by the real matchers. Hit finding has
// misbehaving finders of its own ("x.hitcrash.pdf"), so that the file is matched as
// usual and misbehaves only when its hits are looked for.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "isolation/reader_protocol.h"
#include "matchers/document_kind.h"
#include "matchers/failure_kind.h"
#include "matchers/run_request.h"
#include "office/document_server.h"
#include "reader/reader_service.h"

namespace {

using lorvane::ReaderReply;
using lorvane::ReaderRequest;

bool named(const ReaderRequest& request, const char* word) {
  std::string name = request.path.substr(request.path.rfind('/') + 1);
  return name.find(std::string(".") + word + ".") != std::string::npos;
}

// The descriptors open in this process, e.g. "0 1 2".
std::string openDescriptors() {
  std::string list;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return "unreadable";
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.' || std::atoi(e->d_name) == dirfd(dir)) continue;
    if (!list.empty()) list += ' ';
    list += e->d_name;
  }
  closedir(dir);
  return list;
}

bool misbehave(const ReaderRequest& request, ReaderReply& reply) {
  if (named(request, "crash")) {
    ::raise(SIGSEGV);
  } else if (named(request, "hang")) {
    for (;;) ::pause();
  } else if (named(request, "hog")) {
    // Takes memory until the address-space limit refuses more.
    std::vector<std::unique_ptr<char[]>> taken;
    for (;;) {
      taken.emplace_back(new char[16u << 20]);
      taken.back()[0] = 1;
    }
  } else if (named(request, "faultafteroom")) {
    // As PDFium does when its allocator runs dry: a fault right after the refusal.
    void* p = std::malloc(std::size_t{1} << 46);
    if (!p) ::raise(SIGSEGV);
    std::free(p);
  } else if (named(request, "exit")) {
    ::_exit(7);
  } else if (named(request, "garbage")) {
    const unsigned char absurd[] = {0xFF, 0xFF, 0xFF, 0xFF, 'x'};
    [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, absurd, sizeof absurd);
    for (;;) ::pause();
  } else if (named(request, "closein")) {
    ::close(STDIN_FILENO);
    // Nothing reads the request pipe any more; this helper ends at the next read.
    ::open("/dev/null", O_RDONLY);
  } else if (named(request, "noword") || named(request, "nowps") || named(request, "wpshide")) {
    // The real word-processor matchers with a server that fails: to start (Word a
    // little late, so that the files after it in the list are asked for in parallel),
    // or to hide.
    const bool word = named(request, "noword");
    if (word) ::usleep(300 * 1000);
    lorvane::office::ServerFault fault;
    (named(request, "wpshide") ? fault.hide : fault.start) =
        named(request, "wpshide") ? "RPC server is unavailable." : "Class not registered";
    const char* progId = word ? lorvane::office::kWordProgId : lorvane::office::kWpsProgId;
    lorvane::office::setServerFault(progId, fault);
    struct Restore {
      const char* progId;
      ~Restore() { lorvane::office::setServerFault(progId, {}); }
    } restore{progId};
    const lorvane::RunRequest run = lorvane::RunRequest::forTexts(request.texts, request.matchCase);
    reply.found = lorvane::documentKindRow(request.kind).read(request.path, run, reply.notes);
    return true;  // the service adds the entries the matcher logged
  } else if (named(request, "server")) {
    // Which server the file was given to.
    const char* server = request.kind == lorvane::DocumentKind::kWordOrWps ? "word"
                         : request.kind == lorvane::DocumentKind::kWps     ? "wps"
                                                                           : "other";
    reply.entries.push_back(
        {std::string("server|") + server + "|" + request.path, lorvane::FailureKind::kOther});
  } else if (named(request, "kinds")) {
    // One entry of every kind, each text telling no kind of its own.
    for (lorvane::FailureKind kind : lorvane::kFailureKinds)
      reply.entries.push_back({std::string("kind|") + lorvane::failureKindName(kind), kind});
  } else if (named(request, "slowscan")) {
    // A long scan that makes progress: a page recognised every 0.6 s, for 3 s in all,
    // past the 2 s limit of the tests; then found.
    const std::string page = lorvane::frameMessage(lorvane::encodePageRecognised());
    for (int p = 0; p < 5; ++p) {
      ::usleep(600 * 1000);
      [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, page.data(), page.size());
    }
    reply.found = true;
  } else if (named(request, "ompenv")) {
    const char* limit = std::getenv("OMP_THREAD_LIMIT");
    reply.entries.push_back(
        {std::string("omp|") + (limit ? limit : "unset"), lorvane::FailureKind::kOther});
  } else if (named(request, "fds")) {
    reply.entries.push_back({"fds|" + openDescriptors(), lorvane::FailureKind::kOther});
  } else if (named(request, "parent")) {
    reply.entries.push_back(
        {"pid|" + std::to_string(::getpid()) + "|" + std::to_string(::getppid()),
         lorvane::FailureKind::kOther});
  } else {
    return false;
  }
  return true;
}

bool misbehaveFindingHits(const lorvane::HitFindRequest& request, lorvane::HitReplyMessage& end) {
  std::string name = request.path.substr(request.path.rfind('/') + 1);
  auto named = [&](const char* word) {
    return name.find(std::string(".") + word + ".") != std::string::npos;
  };
  if (named("hitcrash")) {
    ::raise(SIGSEGV);
  } else if (named("hithang")) {
    for (;;) ::pause();  // deaf to a stop as well
  } else if (named("hithog")) {
    std::vector<std::unique_ptr<char[]>> taken;
    for (;;) {
      taken.emplace_back(new char[16u << 20]);
      taken.back()[0] = 1;
    }
  } else if (named("hitslowscan")) {
    // Recognises a page every 0.6 s for 3 s, past the 2 s limit of the tests.
    const std::string page = lorvane::frameMessage(lorvane::encodePageRecognised());
    for (int p = 0; p < 5; ++p) {
      ::usleep(600 * 1000);
      [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, page.data(), page.size());
    }
  } else if (named("hitwaitstop")) {
    // Works until it is asked to stop, as a long document's finder does. A file beside
    // the document ("a.hitwaitstop.pdf.finding") tells a test that the finding has begun.
    int started = ::open((request.path + ".finding").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (started >= 0) ::close(started);
    while (!lorvane::hitStopRequested()) ::usleep(10 * 1000);
    end.cancelled = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  return lorvane::runReaderService(argc, argv, misbehave, misbehaveFindingHits);
}
