#include "isolation/helper_process.h"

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
#include <cstdio>
#include <cstring>
#include <vector>

#include "matchers/failure_messages.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"

extern char** environ;

namespace lorvane {
namespace {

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

// The helper beside this program (a build tree or a copied folder), else the one in
// the installed program's private folder, which is on no PATH.
std::string defaultReaderProgram() {
  std::string folder = executableDirectory();
  std::string beside = folder + "/" + kReaderProgramName;
  if (::access(beside.c_str(), X_OK) == 0) return beside;
  std::string privateFolder = installedLibraryDirectory(folder);
  return directoryExists(privateFolder) ? privateFolder + "/" + kReaderProgramName : beside;
}

}  // namespace

namespace helper_process {

int millisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 1000 * 1000));
}

std::unique_ptr<HelperProcess> HelperProcess::start(const ReaderHelperSettings& settings,
                                                    std::string& error) {
  std::string program = settings.program.empty() ? defaultReaderProgram() : settings.program;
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

  // Every signal at its default and none blocked but the stop signal (the command line
  // blocks SIGINT and SIGTERM in all its threads), and a process group of its own: an
  // interrupt typed at the terminal is the program's to handle, not the helper's to die
  // of. A stop sent before the helper has its handler waits for it, pending.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t stopOnly, all;
  sigemptyset(&stopOnly);
  sigaddset(&stopOnly, SIGUSR1);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &stopOnly);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::string parent = std::to_string(::getpid());
  std::string limit = std::to_string(settings.memoryLimitBytes);
  char* argv[] = {const_cast<char*>(kReaderProgramName), const_cast<char*>("--serve"),
                  parent.data(), limit.data(), nullptr};
  pid_t pid = 0;
  // Tesseract's OpenMP threads: one per helper, so that N helpers use N cores.
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "OMP_THREAD_LIMIT=", 17) != 0) environment.emplace_back(*e);
  environment.emplace_back("OMP_THREAD_LIMIT=1");
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp.data());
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
    // A helper that has closed its pipe is ending by itself (writing what it still
    // holds for the text cache, a second's work at most): give it a moment to be
    // reaped with its own status before it is killed.
    for (int i = 0; i < 500 && !killNow && running(); ++i) ::usleep(10 * 1000);
    if (!reaped_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      rusage usage{};
      while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
      }
      noteEnded(status);
    }
  }
  if (WIFSIGNALED(status_)) return formatted(failure_messages::kReaderCrashed, WTERMSIG(status_));
  return formatted(failure_messages::kReaderExited, WIFEXITED(status_) ? WEXITSTATUS(status_) : -1);
}

Outcome HelperProcess::send(std::string_view bytes, Clock::time_point deadline) {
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

Outcome HelperProcess::receive(std::string& payload, Clock::time_point deadline,
                               bool firstOfReply) {
  unsigned char prefix[4];
  Outcome o = readExactly(reinterpret_cast<char*>(prefix), sizeof prefix, deadline);
  if (o == Outcome::kGone && firstOfReply) {
    // Ended before it had the whole request (it was killed while idle, say): it never
    // began on the file, which is not to blame. A helper reads every request whole
    // before it opens the file.
    int unread = 0;
    if (::ioctl(toHelper_, FIONREAD, &unread) == 0 && unread > 0) return Outcome::kNotTaken;
  }
  if (o != Outcome::kReply) return o;
  std::uint32_t length = framedLength(prefix);
  if (length > kMaxReaderMessageBytes) return Outcome::kBadReply;
  payload.assign(length, '\0');
  return readExactly(payload.data(), length, deadline);
}

Outcome HelperProcess::exchange(const std::string& framedRequest, Clock::time_point deadline,
                                ReaderReply& reply) {
  Outcome o = send(framedRequest, deadline);
  if (o != Outcome::kReply) return o;
  std::string payload;
  o = receive(payload, deadline, true);
  if (o != Outcome::kReply) return o;
  std::optional<ReaderReply> decoded = decodeReply(payload);
  if (!decoded) return Outcome::kBadReply;
  reply = std::move(*decoded);
  return Outcome::kReply;
}

bool HelperProcess::waitReadable(Clock::time_point until) {
  for (;;) {
    pollfd p{fromHelper_, POLLIN, 0};
    int r = ::poll(&p, 1, millisecondsLeft(until));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return true;  // the read that follows tells what is wrong
  }
}

void HelperProcess::interrupt(std::uint32_t request) {
  // Never once reaped: the process id is still this helper's, not another's.
  if (reaped_) return;
  sigval value{};
  value.sival_int = static_cast<int>(request);
  ::sigqueue(pid_, SIGUSR1, value);
}

}  // namespace helper_process

}  // namespace lorvane
