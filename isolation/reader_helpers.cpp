#include "isolation/reader_helpers.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>

#include "matchers/exclusive_reader.h"
#include "matchers/failure_log.h"
#include "matchers/failure_messages.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"

extern char** environ;

namespace lorvane {
namespace {

namespace msg = failure_messages;
using Clock = std::chrono::steady_clock;

std::mutex gSettingsMutex;
ReaderHelperSettings gSettings;

std::string formatted(const char* pattern, int value) {
  char text[96];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// A descriptor of ours, away from 0-2 (a parent started without standard input
// would otherwise get its pipe there, and the helper's dup2 onto the same number
// would keep the close-on-exec flag) and closed in every program this one starts.
bool movedAboveStandardStreams(int& fd) {
  if (fd > 2) return true;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  fd = moved;
  return fd >= 0;
}

enum class Outcome {
  kReply,     // a well-formed reply
  kTimeout,   // no reply within the time limit
  kGone,      // the helper closed its end (it ended, or is ending)
  kBadReply,  // bytes that are not a reply
  kNotTaken,  // the request could not be written: the helper had ended before it
};

class HelperProcess {
 public:
  // Starts a helper; nullptr with the reason in error.
  static std::unique_ptr<HelperProcess> start(const ReaderHelperSettings& settings,
                                              std::uint64_t memoryLimitBytes, std::string& error);
  ~HelperProcess() { end(); }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // True while the helper has not ended (it is reaped when it has).
  bool running();
  Outcome exchange(const std::string& framedRequest, Clock::time_point deadline,
                   ReaderReply& reply);
  // Reaps the helper, killing it if it still runs; the reason it ended, as the
  // failure entry gives it. A helper that has closed its pipe is ending by itself
  // and is given a moment for that; one given up on (timed out, a malformed reply)
  // is killed at once: killNow. After a kill of our own the reason is not used.
  std::string end(bool killNow = false);

 private:
  HelperProcess(pid_t pid, int toHelper, int fromHelper)
      : pid_(pid), toHelper_(toHelper), fromHelper_(fromHelper) {}
  Outcome writeAll(std::string_view bytes, Clock::time_point deadline);
  Outcome readExactly(char* into, std::size_t n, Clock::time_point deadline);
  void noteEnded(int status);

  pid_t pid_;
  int toHelper_;
  int fromHelper_;
  bool reaped_ = false;
  int status_ = 0;
};

int millisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 1000 * 1000));
}

std::unique_ptr<HelperProcess> HelperProcess::start(const ReaderHelperSettings& settings,
                                                    std::uint64_t memoryLimitBytes,
                                                    std::string& error) {
  std::string program = settings.program.empty() ? executableDirectory() + "/" + kReaderProgramName
                                                 : settings.program;
  int toHelper[2], fromHelper[2];
  if (::pipe2(toHelper, O_CLOEXEC) != 0) {
    error = systemErrorText(errno);
    return nullptr;
  }
  if (::pipe2(fromHelper, O_CLOEXEC) != 0) {
    error = systemErrorText(errno);
    ::close(toHelper[0]);
    ::close(toHelper[1]);
    return nullptr;
  }
  auto closeAll = [&] {
    for (int fd : {toHelper[0], toHelper[1], fromHelper[0], fromHelper[1]})
      if (fd >= 0) ::close(fd);
  };
  for (int* fd : {&toHelper[0], &toHelper[1], &fromHelper[0], &fromHelper[1]}) {
    if (!movedAboveStandardStreams(*fd)) {
      error = systemErrorText(errno);
      closeAll();
      return nullptr;
    }
  }

  // The helper gets its request pipe as standard input, its reply pipe as standard
  // output, nothing to write diagnostics to, and no other descriptor at all.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toHelper[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromHelper[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  // Every signal at its default and none blocked (the command line blocks SIGINT and
  // SIGTERM in all its threads), and a process group of its own: an interrupt typed
  // at the terminal is the program's to handle, not the helper's to die of.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::string parent = std::to_string(::getpid());
  std::string limit = std::to_string(memoryLimitBytes);
  char* argv[] = {const_cast<char*>(kReaderProgramName), const_cast<char*>("--serve"),
                  parent.data(), limit.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(toHelper[0]);
  ::close(fromHelper[1]);
  if (rc != 0) {
    error = systemErrorText(rc) + ": " + program;
    ::close(toHelper[1]);
    ::close(fromHelper[0]);
    return nullptr;
  }
  // Ours are waited on with poll(), never blocked on.
  ::fcntl(toHelper[1], F_SETFL, ::fcntl(toHelper[1], F_GETFL) | O_NONBLOCK);
  ::fcntl(fromHelper[0], F_SETFL, ::fcntl(fromHelper[0], F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<HelperProcess>(new HelperProcess(pid, toHelper[1], fromHelper[0]));
}

void HelperProcess::noteEnded(int status) {
  reaped_ = true;
  status_ = status;
}

bool HelperProcess::running() {
  if (reaped_) return false;
  int status = 0;
  rusage usage{};
  pid_t r = ::wait4(pid_, &status, WNOHANG, &usage);
  if (r == pid_) noteEnded(status);
  return !reaped_;
}

std::string HelperProcess::end(bool killNow) {
  if (killNow && !reaped_) ::kill(pid_, SIGKILL);
  if (toHelper_ >= 0) ::close(toHelper_);
  if (fromHelper_ >= 0) ::close(fromHelper_);
  toHelper_ = fromHelper_ = -1;
  if (!reaped_) {
    // A helper that has closed its pipe is ending by itself: give it a moment to
    // be reaped with its own status before it is killed.
    for (int i = 0; i < 100 && !killNow && running(); ++i) ::usleep(10 * 1000);
    if (!reaped_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      rusage usage{};
      while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
      }
      noteEnded(status);
    }
  }
  if (WIFSIGNALED(status_)) return formatted(msg::kReaderCrashed, WTERMSIG(status_));
  return formatted(msg::kReaderExited, WIFEXITED(status_) ? WEXITSTATUS(status_) : -1);
}

Outcome HelperProcess::writeAll(std::string_view bytes, Clock::time_point deadline) {
  // A helper that has ended makes write() raise SIGPIPE, which would end this
  // program: it is blocked on this thread for the write, and one raised here is
  // taken off again before it is unblocked.
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  Outcome outcome = Outcome::kReply;
  while (!bytes.empty()) {
    ssize_t n = ::write(toHelper_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{toHelper_, POLLOUT, 0};
      int left = millisecondsLeft(deadline);
      if (left == 0) {
        outcome = Outcome::kTimeout;
        break;
      }
      ::poll(&p, 1, left);
      continue;
    }
    if (n < 0 && errno == EPIPE) {
      timespec zero{};
      if (!sigismember(&previous, SIGPIPE)) sigtimedwait(&pipeSignal, nullptr, &zero);
    }
    outcome = Outcome::kNotTaken;
    break;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return outcome;
}

Outcome HelperProcess::readExactly(char* into, std::size_t n, Clock::time_point deadline) {
  while (n > 0) {
    ssize_t got = ::read(fromHelper_, into, n);
    if (got > 0) {
      into += got;
      n -= static_cast<std::size_t>(got);
      continue;
    }
    if (got == 0) return Outcome::kGone;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return Outcome::kGone;
    int left = millisecondsLeft(deadline);
    if (left == 0) return Outcome::kTimeout;
    pollfd p{fromHelper_, POLLIN, 0};
    ::poll(&p, 1, left);
  }
  return Outcome::kReply;
}

Outcome HelperProcess::exchange(const std::string& framedRequest, Clock::time_point deadline,
                                ReaderReply& reply) {
  Outcome written = writeAll(framedRequest, deadline);
  if (written != Outcome::kReply) return written;
  unsigned char prefix[4];
  Outcome o = readExactly(reinterpret_cast<char*>(prefix), sizeof prefix, deadline);
  if (o == Outcome::kGone) {
    // Ended before it had the whole request (it was killed while idle, say): it never
    // began on the file, which is not to blame. A helper reads every request whole
    // before it opens the file.
    int unread = 0;
    if (::ioctl(toHelper_, FIONREAD, &unread) == 0 && unread > 0) return Outcome::kNotTaken;
  }
  if (o != Outcome::kReply) return o;
  std::uint32_t length = framedLength(prefix);
  if (length > kMaxReaderMessageBytes) return Outcome::kBadReply;
  std::string payload(length, '\0');
  o = readExactly(payload.data(), length, deadline);
  if (o != Outcome::kReply) return o;
  std::optional<ReaderReply> decoded = decodeReply(payload);
  if (!decoded) return Outcome::kBadReply;
  reply = std::move(*decoded);
  return Outcome::kReply;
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

}  // namespace

bool matchInHelper(DocumentKind kind, const std::string& path, const RunRequest& run,
                   ReadNotes& notes) {
  if (readerHelperSettings().inProcess) return readInThisProcess(kind, path, run, notes);
  ReaderRequest request;
  request.kind = kind;
  request.matchCase = run.matchCase;
  request.path = path;
  request.texts = run.texts;
  std::string payload = encodeRequest(request);
  if (payload.size() > kMaxReaderMessageBytes) {
    addReaderFailure(msg::kReaderRequestTooLarge, path);
    return false;
  }
  const std::string framed = frameMessage(payload);
  const ReaderHelperSettings settings = readerHelperSettings();
  const int timeoutSeconds = std::max(1, run.limits.fileTimeoutSeconds);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);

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
      tHelper = HelperProcess::start(settings, run.limits.memoryLimitBytes, error);
      // No helper can be started (its program is missing, or no process can be made):
      // the file is read here rather than losing what its own reader would say of it.
      if (!tHelper) return readInThisProcess(kind, path, run, notes);
    }
    outcome = tHelper->exchange(framed, deadline, reply);
    if (outcome == Outcome::kNotTaken) {
      endReason = tHelper->end();
      tHelper.reset();
    }
  }

  switch (outcome) {
    case Outcome::kReply:
      notes = reply.notes;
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

void endThisThreadsHelper() {
  tHelper.reset();
}

}  // namespace lorvane
