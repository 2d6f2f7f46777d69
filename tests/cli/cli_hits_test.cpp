// lorvane-cli -o hits and -o json with their hits found by the reader helpers: run from
// a folder of its own where the helper beside it is the tests' misbehaving one, so a
// file's hit finding can crash, hang or exhaust memory on purpose.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cache/text_cache.h"
#include "test_support.h"
#include "tests/pdf/pdf_writer.h"

namespace lorvane {
namespace {

namespace fs = std::filesystem;

using testing::kSanitized;
using Clock = std::chrono::steady_clock;
using testing::TempDir;

// The bytes of a file; what could be read when reading fails (a /proc file of a process
// or thread that has just ended reads as empty, where an ifstream would throw).
std::string fileText(const std::string& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// lorvane-cli started from bin, its standard output a pipe read by the test.
class RunningCli {
 public:
  RunningCli(const std::string& program, const std::vector<std::string>& args,
             const std::string& errPath) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int in = open("/dev/null", O_RDONLY);
      if (err < 0 || in < 0 || dup2(out[1], 1) < 0 || dup2(err, 2) < 0 || dup2(in, 0) < 0)
        _exit(126);
      // The helpers' own hits: without a cache named, none answers for them.
      static const std::string noCache = "--no-cache";
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      if (std::find(args.begin(), args.end(), "--cache-dir") == args.end())
        argv.push_back(const_cast<char*>(noCache.c_str()));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
  }
  ~RunningCli() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  pid_t pid() const { return pid_; }
  const std::string& out() const { return printed_; }

  // Reads standard output until it holds text, for at most 60 s; false if it never does.
  bool readUntil(const std::string& text) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (printed_.find(text) == std::string::npos) {
      if (!readSome(deadline)) return false;
    }
    return true;
  }
  // Reads to the end and reaps the program, for at most 60 s; its exit status, or -1.
  int finish() {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (readSome(deadline)) {
    }
    int status = 0;
    while (Clock::now() < deadline) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      poll(nullptr, 0, 10);
    }
    return -1;
  }

 private:
  bool readSome(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[4096];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    printed_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  bool ended_ = false;
  std::string printed_;
};

class CliHits : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program, the misbehaving helper as its lorvane-reader, and PDFium beside them.
    program_ = bin_ / "lorvane-cli";
    fs::copy_file(std::string(LORVANE_BIN_DIR) + "/lorvane-cli", program_);
    fs::copy_file(LORVANE_MISBEHAVING_READER, bin_ / "lorvane-reader");
    fs::create_symlink(std::string(LORVANE_BIN_DIR) + "/libpdfium.so", bin_ / "libpdfium.so");
  }
  std::string pdf(const std::string& name) {
    return tree_.write(name, testing::makePdf({{"Annual report", "the annual figures"}}));
  }
  // Runs to the end; the exit status, standard output and error.
  int run(const std::vector<std::string>& args, std::string& out, std::string& err) {
    RunningCli cli(program_, args, io_ / "err");
    int status = cli.finish();
    out = cli.out();
    err = fileText(io_ / "err");
    return status;
  }

  TempDir bin_, tree_, io_;
  std::string program_;
};

// A file whose hit finding crashes, hangs or runs out of memory gives one failure line
// with the reason and no hits; every other file is listed with its hits.
TEST_F(CliHits, MisbehavingHitFinderCostsOneFailureLine) {
  std::vector<std::string> good = {pdf("a.pdf"), pdf("z.pdf")};
  std::vector<std::pair<std::string, std::string>> bad = {
      {pdf("b.hitcrash.pdf"), "reader crashed (signal 11)"},
      {pdf("c.hithang.pdf"), "timed out after 2 s"},
  };
  if (!kSanitized) bad.push_back({pdf("d.hithog.pdf"), "out of memory"});
  for (const char* format : {"hits", "json"}) {
    SCOPED_TRACE(format);
    std::string out, err;
    int status = run(
        {"-e", "Annual", "-t", "pdf", "-j", "1", "--file-timeout", "2", "-o", format, tree_.path()},
        out, err);
    EXPECT_EQ(status, 0) << err;
    const std::vector<std::string> errLines = linesOf(err);
    ASSERT_EQ(errLines.size(), bad.size()) << err;
    for (const auto& [path, reason] : bad) {
      const std::string line = path + ": " + reason;
      EXPECT_NE(std::find(errLines.begin(), errLines.end(), line), errLines.end())
          << line << "\nnot in\n"
          << err;
    }
    if (std::string(format) == "hits") {
      for (const std::string& path : good)
        EXPECT_NE(out.find(path + "\n  page 1: Annual report\n"), std::string::npos) << out;
      for (const auto& [path, reason] : bad) {
        const std::size_t at = out.find(path + "\n");
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_NE(out.compare(at + path.size() + 1, 2, "  "), 0) << "hits listed for " << path;
      }
    } else {
      const std::vector<std::string> objects = linesOf(out);
      EXPECT_EQ(objects.size(), good.size() + bad.size()) << out;
      for (const auto& [path, reason] : bad)
        EXPECT_NE(out.find("\"path\":\"" + path + "\","), std::string::npos) << out;
      EXPECT_NE(out.find("\"error\":\"reader crashed (signal 11)\",\"error_kind\":\"other\""),
                std::string::npos)
          << out;
      EXPECT_NE(out.find("\"error\":\"timed out after 2 s\",\"error_kind\":\"timed-out\""),
                std::string::npos)
          << out;
    }
  }
}

// A file the search read into the text cache has its hits made from what was kept, at
// once and without a helper: here the helper would crash finding them.
TEST_F(CliHits, HitsOfAKeptFileComeFromTheCache) {
  const std::string path = pdf("b.hitcrash.pdf");
  ASSERT_TRUE(testing::waitUntilOlderThan(path, cache::kFreshSeconds + 1))
      << "the file's times never fell behind the clock";
  TempDir cacheDir;
  for (const char* format : {"hits", "json"}) {
    SCOPED_TRACE(format);
    std::string out, err;
    const std::vector<std::string> args = {"-e", "Annual", "-t", "pdf", "-o", format, tree_.path()};
    std::vector<std::string> cached = args;
    cached.insert(cached.begin(), {"--cache-dir", cacheDir.path()});
    // The first search keeps the file as it reads it, and its hits come from that.
    EXPECT_EQ(run(cached, out, err), 0) << err;
    EXPECT_EQ(err, "");
    if (std::string(format) == "hits")
      EXPECT_EQ(out, path + "\n  page 1: Annual report\n");
    else
      EXPECT_NE(out.find("\"text\":\"Annual\""), std::string::npos) << out;
    // Without the cache the helper is asked, and crashes.
    EXPECT_EQ(run(args, out, err), 0);
    EXPECT_EQ(err, path + ": reader crashed (signal 11)\n");
  }
}

// PDFium is loaded by the helper that finds the hits, never by lorvane-cli: looked at
// while the program waits for a later file's helper (which hangs).
TEST_F(CliHits, PdfiumIsNeverLoadedIntoTheProgram) {
  const std::string first = pdf("a.pdf");
  const std::string list =
      io_.write("list.TXT", "1," + first + ",1 B,2024/1/1,2024/1/1\r\n2," + pdf("b.hithang.pdf") +
                                ",1 B,2024/1/1,2024/1/1\r\n");
  RunningCli cli(program_, {"-e", "Annual", "--file-timeout", "60", "-o", "hits", "-l", list},
                 io_ / "err");
  ASSERT_GT(cli.pid(), 0);
  ASSERT_TRUE(cli.readUntil(first + "\n  page 1: Annual report\n"))
      << "the hits of the first file were not printed: " << cli.out();
  const std::string proc = "/proc/" + std::to_string(cli.pid());
  EXPECT_EQ(fileText(proc + "/maps").find("libpdfium"), std::string::npos);
  // Its helpers did load it (the test can see what it looks for).
  bool helperHasIt = false;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(proc + "/task", ec)) {
    std::istringstream children(fileText(task.path().string() + "/children"));
    for (std::string child; children >> child;)
      if (fileText("/proc/" + child + "/maps").find("libpdfium") != std::string::npos)
        helperHasIt = true;
  }
  EXPECT_TRUE(helperHasIt) << "no helper of lorvane-cli has PDFium loaded";
}

// The first Ctrl-C while hits are listed: the file in progress ends early, saying so,
// and every file the search had reported is still printed (1 of 51 was).
TEST_F(CliHits, FirstInterruptStillPrintsEveryReportedFile) {
  // In list order: a file whose hits are never found, 50 text files, and a damaged file
  // whose failure entry tells that the search has reported every file before it.
  const std::string slow = pdf("a.hitwaitstop.pdf");
  std::string rows = "1," + slow + ",1 B,2024/1/1,2024/1/1\r\n";
  std::vector<std::string> texts;
  for (int k = 0; k < 50; ++k) {
    texts.push_back(tree_.write("t" + std::to_string(k) + ".txt", "Annual\n"));
    rows += std::to_string(k + 2) + "," + texts.back() + ",1 B,2024/1/1,2024/1/1\r\n";
  }
  const std::string missing = tree_.write("damaged.pdf", "no PDF at all");
  rows += "52," + missing + ",1 B,2024/1/1,2024/1/1\r\n";
  const std::string list = io_.write("list.TXT", rows);

  RunningCli cli(program_, {"-e", "Annual", "-o", "hits", "-l", list}, io_ / "err");
  ASSERT_GT(cli.pid(), 0);
  // The interrupt must find the first file's hits being looked for (its helper leaves a
  // file beside it when it begins) and every file reported: on a busy machine the
  // search can reach the last file before the first file's finder has started.
  const std::string finding = slow + ".finding";
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  auto ready = [&] {
    return fs::exists(finding) && fileText(io_ / "err").find(missing) != std::string::npos;
  };
  while (!ready() && Clock::now() < deadline) poll(nullptr, 0, 10);
  ASSERT_TRUE(fs::exists(finding)) << "the hits of the first file were never looked for";
  ASSERT_NE(fileText(io_ / "err").find(missing), std::string::npos)
      << "the search never reached the last file: " << fileText(io_ / "err");
  kill(cli.pid(), SIGINT);
  const int status = cli.finish();
  EXPECT_GE(status, 0) << "lorvane-cli did not end after the first interrupt";

  const std::string out = cli.out();
  EXPECT_EQ(out.rfind(slow + "\n  (stopped after 0 hits)\n", 0), 0u) << out;
  for (const std::string& t : texts)
    EXPECT_NE(out.find(t + "\n  (stopped: hits not looked for)\n"), std::string::npos)
        << t << " was not printed: " << out;
}

}  // namespace
}  // namespace lorvane
