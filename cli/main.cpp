// lorvane-cli: the search engine for scripts and servers. Prints one matching path
// per line (or NUL-terminated, or result-list lines), each failure-log entry on
// standard error as it is written, and a progress line on standard error when that
// is a terminal. Every record goes out whole with write(2) as soon as it is known:
// nothing waits in a buffer, so an interrupted or crashed run has printed all it found.
// Exit status: 0 something matched, 1 nothing matched, 2 input error; 128 + the
// signal when a second SIGINT or SIGTERM ended the run at once.

#include <getopt.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/hits_printer.h"
#include "core/grid_text.h"
#include "core/my_thread.h"
#include "core/result_list.h"
#include "core/run_inputs.h"
#include "core/search_criteria.h"
#include "hits/hit_format.h"
#include "isolation/reader_helpers.h"
#include "matchers/failure_log.h"
#include "matchers/shared_flags.h"
#include "platform/delimited_list.h"
#include "platform/file_system.h"
#include "platform/locale_settings.h"
#include "platform/text_codec.h"

namespace lorvane {
namespace {

constexpr int kExitFound = 0;
constexpr int kExitNotFound = 1;
constexpr int kExitInputError = 2;

const char* kUsage =
    "用法: lorvane-cli [选项] 文件夹\n"
    "Usage: lorvane-cli [options] FOLDERS\n"
    "\n"
    "Finds the documents under FOLDERS (\";\"-separated) that contain any of the texts.\n"
    "\n"
    "  -e, --text TEXTS        texts to find, \",\"-separated (a text in double quotes may\n"
    "                          hold commas); required\n"
    "  -t, --types LIST        extensions without \"*.\", \",\"-separated\n"
    "                          (default doc,docx,wps,xls,xlsx,pdf,txt); further kinds:\n"
    "                          pptx ppsx potx ppt pps dps (presentations), odt odp ott\n"
    "                          otp fodt fodp ods ots fods (OpenDocument), et ett (WPS\n"
    "                          spreadsheets), rtf, ofd; any other extension is read as\n"
    "                          plain text\n"
    "  -i, --ignore-case       letters need not match in case (default: they must)\n"
    "  -n, --name MASK         file-name mask with * ? and [sets], for the name before\n"
    "                          its extension (e.g. \"*report\")\n"
    "      --size OP:KB[:KB2]  size filter; OP is >, < or >< (e.g. \"><:10:1000\")\n"
    "      --modified OP:DATE[:DATE2]  modification-date filter, DATE as YYYY-MM-DD\n"
    "      --created OP:DATE[:DATE2]   creation-date filter\n"
    "  -l, --list FILE         search only the files of a saved result list\n"
    "                          (FOLDERS, types and filters are then not used)\n"
    "  -o, --output FORMAT     paths (default): one matching path per line;\n"
    "                          list: result-list lines (number,path,size,modified,created);\n"
    "                          hits: each matching path, then one line per hit,\n"
    "                          \"  PLACE: context\" (at most 1000 per file);\n"
    "                          json: one JSON object per matching file and line\n"
    "      --color[=WHEN]      colour the hits of -o hits: auto (default: when standard\n"
    "                          output is a terminal), always or never\n"
    "  -0, --null              with paths: a NUL after each path instead of a line end,\n"
    "                          for names that hold line ends (as grep -Z, find -print0)\n"
    "  -j, --jobs N            match N files at a time (1 to 64); 0 or absent: one per\n"
    "                          online processor. The output is the same for every N\n"
    "      --file-timeout SECONDS  give up a document that takes longer to read\n"
    "                          (default 120); it is listed as not searched\n"
    "      --failures FORMAT   how files that could not be searched are printed on\n"
    "                          standard error: plain (default): the entry,\n"
    "                          \"message|reason|path\"; kind: the kind, a tab, the\n"
    "                          entry; json: one JSON object per line with kind,\n"
    "                          message, reason and path. Kinds: encrypted, damaged,\n"
    "                          unsupported, too-large, timed-out, read-error,\n"
    "                          no-text-layer (a PDF of pictures only), other\n"
    "  -h, --help              this text\n"
    "\n"
    "Bounds are inclusive: \">\" 10 KB accepts 10240 bytes and more; a date D stands for\n"
    "D 00:00:00. Files that could not be searched are printed on standard error as they\n"
    "fail. Ctrl-C (or SIGTERM) ends the run after the files in progress; a second one\n"
    "ends it at once. Exit status: 0 something matched, 1 nothing matched, 2 input\n"
    "error, 128 + the signal number when a second signal ended the run.\n";

struct InputError {
  std::string message;
};

std::uint8_t parseOp(const std::string& op, const char* option) {
  if (op == ">") return kCompareAtLeast;
  if (op == "<") return kCompareAtMost;
  if (op == "><") return kCompareBetween;
  throw InputError{std::string("--") + option + ": 比较符必须是 >、< 或 ><"};
}

double parseKb(const std::string& s, const char* option) {
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end != '\0' || !(v >= 0) || v > 9e15)
    throw InputError{std::string("--") + option + ": 无效的大小 '" + s + "'"};
  return v;
}

DateTime parseDate(const std::string& s, const char* option) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3) {
    DateTimeFields f;
    f.year = y;
    f.month = m;
    f.day = d;
    if (auto v = encodeDateTime(f)) return *v;
  }
  throw InputError{std::string("--") + option + ": 无效的日期 '" + s + "'（格式 YYYY-MM-DD）"};
}

// "OP:V1[:V2]" split at ":" (the operator itself holds no colon).
std::vector<std::string> splitFilter(const std::string& arg, const char* option) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t c = arg.find(':', start);
    parts.push_back(arg.substr(start, c == std::string::npos ? std::string::npos : c - start));
    if (c == std::string::npos) break;
    start = c + 1;
  }
  if (parts.size() < 2 || parts.size() > 3)
    throw InputError{std::string("--") + option + ": 格式为 OP:VALUE[:VALUE2]"};
  if (parts[0] == "><" && parts.size() != 3)
    throw InputError{std::string("--") + option + ": >< 需要两个值"};
  return parts;
}

void setSizeFilter(const std::string& arg) {
  auto p = splitFilter(arg, "size");
  TFilter_size& f = searchCriteria().size;
  f.use = true;
  f.compare = parseOp(p[0], "size");
  f.value1 = static_cast<std::int64_t>(parseKb(p[1], "size") * 1024);
  f.value2 = p.size() > 2 ? static_cast<std::int64_t>(parseKb(p[2], "size") * 1024) : f.value1;
}

void setDateFilter(TFilter_date& f, const std::string& arg, const char* option) {
  auto p = splitFilter(arg, option);
  f.use = true;
  f.compare = parseOp(p[0], option);
  f.value1 = parseDate(p[1], option);
  f.value2 = p.size() > 2 ? parseDate(p[2], option) : f.value1;
}

// -j N: 0 (one thread per online processor) to the engine's maximum.
int parseJobs(const std::string& s) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || v < 0 || v > TMyThread::kMaxWorkers)
    throw InputError{"--jobs: 必须是 0 到 " + std::to_string(TMyThread::kMaxWorkers) +
                     " 之间的整数"};
  return static_cast<int>(v);
}

// A whole number of seconds, 1 to a day.
int parseSeconds(const std::string& s, const char* option) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || v < 1 || v > 86400)
    throw InputError{std::string("--") + option + ": 无效的秒数 '" + s + "'（1 到 86400）"};
  return static_cast<int>(v);
}

// Writes all of text to fd with as many write(2) calls as it takes.
void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report to
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Interrupts so far, and whether a progress line is on the terminal: read when a
// signal arrives, so they are lock-free atomics.
std::atomic<int> interrupts{0};
std::atomic<bool> progressShown{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// How a file that could not be searched is printed on standard error (--failures).
enum class FailureFormat {
  kPlain,  // the entry, "message|reason|path"
  kKind,   // the kind's name, a tab, the entry
  kJson,   // {"kind","message","reason","path"}
};

// The callbacks run on the matching thread whose file's turn it is, one at a time.
class CliEvents : public SearchEvents {
 public:
  CliEvents(bool listOutput, bool nullOutput, bool progress, FailureFormat failureFormat)
      : listOutput_(listOutput),
        nullOutput_(nullOutput),
        progress_(progress),
        failureFormat_(failureFormat) {}

  // With -o hits or -o json: each matching file goes to the printer, which prints it
  // with its hits while the search goes on.
  void setHitsPrinter(HitsPrinter* printer) { printer_ = printer; }

  // One record on standard output, whole; from any thread.
  void printRecord(const std::string& record) {
    std::lock_guard lock(outputMutex_);
    clearProgress();
    writeAll(STDOUT_FILENO, record);
    drawProgress(true);
  }

  void showfilecounts(std::int32_t n) override {
    std::lock_guard lock(outputMutex_);
    filecounts_ = n;
    drawProgress(true);
  }
  void showfinishes(std::int32_t n) override {
    std::lock_guard lock(outputMutex_);
    finishes_ = n;
    drawProgress(false);
  }
  void addlist(const Tfileinfo& info) override {
    std::string record;
    ++matches_;
    if (printer_) {
      printer_->add(info);
      std::lock_guard lock(outputMutex_);
      drawProgress(true);
      return;
    }
    if (listOutput_) {
      record = formatResultLine(matches_, resultRowOf(info));
      record.push_back('\n');
    } else {
      record = info.name;
      record.push_back(nullOutput_ ? '\0' : '\n');
    }
    std::lock_guard lock(outputMutex_);
    clearProgress();
    writeAll(STDOUT_FILENO, record);
    drawProgress(true);
  }
  void runEnded(const std::string& error) override {
    std::lock_guard lock(outputMutex_);
    clearProgress();
    error_ = error;
  }

  // One failure-log entry on standard error, on one line; called on the matching
  // thread that delivers the entry.
  void printFailure(const FailureEntry& entry) {
    if (failureFormat_ == FailureFormat::kJson) {
      FailureFields f = splitFailureEntry(entry.text);
      printFailureLine(hits::failureJsonLine(entry.kind, f.message, f.reason, f.path));
    } else {
      printFailureLine(oneLine(entry.text, entry.kind));
    }
  }
  // A matching file whose hits could not be listed (-o hits, -o json).
  void printHitsFailure(const std::string& path, const std::string& reason, FailureKind kind) {
    if (failureFormat_ == FailureFormat::kJson)
      printFailureLine(hits::failureJsonLine(kind, {}, reason, path));
    else
      printFailureLine(oneLine(path + ": " + reason, kind));
  }

  int matches() const { return matches_; }
  const std::string& error() const { return error_; }

 private:
  // text on one line (line ends become blanks), after the kind with --failures kind.
  std::string oneLine(std::string text, FailureKind kind) const {
    for (char& c : text)
      if (c == '\r' || c == '\n') c = ' ';
    text.push_back('\n');
    if (failureFormat_ == FailureFormat::kKind)
      text.insert(0, std::string(failureKindName(kind)) + '\t');
    return text;
  }
  void printFailureLine(const std::string& line) {
    std::lock_guard lock(outputMutex_);
    clearProgress();
    writeAll(STDERR_FILENO, line);
  }

  void drawProgress(bool force) {
    if (!progress_) return;
    // At most a few redraws a second: a terminal is slower than the search.
    if (!force && (++calls_ % 64) != 0) return;
    char line[256];
    int n = std::snprintf(line, sizeof line,
                          "\r共找到符合类型的文件数 %d  已搜索文件数 %d  包含查找文本的文件数 %d ",
                          filecounts_, finishes_, matches_);
    if (n > 0)
      writeAll(STDERR_FILENO, std::string_view(line, std::min<std::size_t>(n, sizeof line - 1)));
    progressShown = true;
  }
  void clearProgress() {
    if (!progressShown.load()) return;
    writeAll(STDERR_FILENO, "\r\033[K");
    progressShown = false;
  }

  bool listOutput_;
  bool nullOutput_;
  bool progress_;
  FailureFormat failureFormat_;
  HitsPrinter* printer_ = nullptr;
  std::mutex outputMutex_;  // standard output and error, and the progress line
  unsigned long calls_ = 0;
  std::int32_t filecounts_ = 0;
  std::int32_t finishes_ = 0;
  int matches_ = 0;
  std::string error_;
};

// Takes SIGINT and SIGTERM for the whole program, on a thread of its own: the other
// threads block both, so no handler ever interrupts them. The main thread may well
// be stuck (writing to a full pipe, say) when the second signal must end the program.
// Only lock-free atomics, write(2) and _exit here, as in a signal handler.
void takeSignals(sigset_t signals) {
  for (;;) {
    int signal = sigwaitinfo(&signals, nullptr);
    if (signal < 0) continue;  // interrupted
    if (interrupts.fetch_add(1) == 0) {
      // The first one ends the run after the file in progress, which may take long.
      stopFlag = true;
      terminateRequested = true;
      // Said also when standard error is no terminal: a service manager's log shows
      // why the program has not ended yet.
      static constexpr char kNotice[] =
          "lorvane-cli: 当前文件搜索完毕后结束；再收到一次中断则立即退出\n";
      if (progressShown.load()) {
        [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, "\n", 1);
      }
      [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, kNotice, sizeof kNotice - 1);
      continue;
    }
    // The second one ends the program at once. What was printed has gone out already
    // (every record is written whole, unbuffered); only a progress line is ended.
    if (progressShown.load()) {
      [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, "\n", 1);
    }
    _exit(128 + signal);
  }
}

// Starts takeSignals before any other thread exists, so that every later thread
// (the worker, the readers' own) inherits the blocked signals. A helper process
// started later must be given an empty signal mask of its own.
void routeSignalsToTheirThread() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  try {
    std::thread(takeSignals, signals).detach();
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);  // no thread: the signals' defaults
  }
}

int run(int argc, char** argv) {
  std::string texts, types = "doc,docx,wps,xls,xlsx,pdf,txt", listFile, output = "paths";
  std::string mask, sizeArg, modifiedArg, createdArg;
  std::string colour = "auto";
  std::string failures = "plain";
  bool ignoreCase = false, haveText = false, nullOutput = false;
  enum { kOptSize = 1000, kOptModified, kOptCreated, kOptColour, kOptFileTimeout, kOptFailures };
  int jobs = 0;
  int fileTimeout = kDefaultFileTimeoutSeconds;
  static const option kOptions[] = {
      {"text", required_argument, nullptr, 'e'},
      {"types", required_argument, nullptr, 't'},
      {"ignore-case", no_argument, nullptr, 'i'},
      {"name", required_argument, nullptr, 'n'},
      {"size", required_argument, nullptr, kOptSize},
      {"modified", required_argument, nullptr, kOptModified},
      {"created", required_argument, nullptr, kOptCreated},
      {"list", required_argument, nullptr, 'l'},
      {"output", required_argument, nullptr, 'o'},
      {"null", no_argument, nullptr, '0'},
      {"color", optional_argument, nullptr, kOptColour},
      {"colour", optional_argument, nullptr, kOptColour},
      {"jobs", required_argument, nullptr, 'j'},
      {"file-timeout", required_argument, nullptr, kOptFileTimeout},
      {"failures", required_argument, nullptr, kOptFailures},
      {"help", no_argument, nullptr, 'h'},
      {nullptr, 0, nullptr, 0},
  };
  int c;
  while ((c = getopt_long(argc, argv, "e:t:in:l:o:0j:h", kOptions, nullptr)) != -1) {
    switch (c) {
      case 'e':
        texts = optarg;
        haveText = true;
        break;
      case 't':
        types = optarg;
        break;
      case 'i':
        ignoreCase = true;
        break;
      case 'n':
        mask = optarg;
        break;
      case kOptSize:
        sizeArg = optarg;
        break;
      case kOptModified:
        modifiedArg = optarg;
        break;
      case kOptCreated:
        createdArg = optarg;
        break;
      case 'l':
        listFile = optarg;
        break;
      case 'o':
        output = optarg;
        break;
      case '0':
        nullOutput = true;
        break;
      case kOptColour:
        colour = optarg ? optarg : "always";
        break;
      case 'j':
        jobs = parseJobs(optarg);
        break;
      case kOptFileTimeout:
        fileTimeout = parseSeconds(optarg, "file-timeout");
        break;
      case kOptFailures:
        failures = optarg;
        break;
      case 'h':
        std::fputs(kUsage, stdout);
        return kExitFound;
      default:
        std::fputs(kUsage, stderr);
        return kExitInputError;
    }
  }
  if (output != "paths" && output != "list" && output != "hits" && output != "json")
    throw InputError{"--output: 只能是 paths、list、hits 或 json"};
  if (colour != "auto" && colour != "always" && colour != "never")
    throw InputError{"--color: 只能是 auto、always 或 never"};
  if (nullOutput && output != "paths") throw InputError{"--null: 只用于 -o paths"};
  if (failures != "plain" && failures != "kind" && failures != "json")
    throw InputError{"--failures: 只能是 plain、kind 或 json"};
  const FailureFormat failureFormat = failures == "kind"   ? FailureFormat::kKind
                                      : failures == "json" ? FailureFormat::kJson
                                                           : FailureFormat::kPlain;
  std::string folders;
  for (int k = optind; k < argc; ++k) {
    if (!folders.empty()) folders += ';';
    folders += argv[k];
  }

  std::u16string findtxt = utf8ToUtf16(texts);
  if (!haveText) throw InputError{run_messages::kNoFindText};
  if (auto problem = checkFindText(findtxt)) throw InputError{problem->text("\n")};

  FileList& files = fileList();
  files.clear();
  std::u16string extnames;
  if (!listFile.empty()) {
    std::vector<ResultRow> rows;
    try {
      rows = readResultList(listFile);
    } catch (const ResultListError& e) {
      throw InputError{e.what()};
    }
    try {
      for (const ResultRow& r : rows) files.push_back(fileInfoFromRow(r[0], r[1], r[2], r[3]));
    } catch (const ConversionError& e) {
      throw InputError{e.what()};
    }
    if (files.empty()) return kExitNotFound;  // an empty list: nothing to search
  } else {
    if (auto problem = checkFolders(folders)) throw InputError{problem->text("\n")};
    for (const std::string& t : splitDelimited(types, ',')) {
      if (t.empty()) continue;
      if (!extnames.empty()) extnames += u',';
      extnames += u"*." + utf8ToUtf16(t);
    }
    if (auto problem = checkTypes(!extnames.empty())) throw InputError{problem->text("\n")};
    SearchCriteria& criteria = searchCriteria();
    criteria = SearchCriteria{};
    criteria.filename.filterstr = trimBlanks(utf8ToUtf16(mask));
    criteria.filename.use = !criteria.filename.filterstr.empty();
    if (!sizeArg.empty()) setSizeFilter(sizeArg);
    if (!modifiedArg.empty()) setDateFilter(criteria.lastWriteDate, modifiedArg, "modified");
    if (!createdArg.empty()) setDateFilter(criteria.createDate, createdArg, "created");
  }

  matchCaseFlag = !ignoreCase;
  ReaderHelperSettings helpers = readerHelperSettings();
  helpers.timeoutSeconds = fileTimeout;
  setReaderHelperSettings(helpers);
  failureLog().clear();
  stopFlag = false;

  CliEvents events(output == "list", nullOutput, isatty(STDERR_FILENO) == 1, failureFormat);
  failureLog().setListener([&events](const FailureEntry& entry) { events.printFailure(entry); });

  routeSignalsToTheirThread();

  // After the signals' thread: the printer's thread must not take them either.
  std::unique_ptr<HitsPrinter> printer;
  if (output == "hits" || output == "json") {
    const bool colourHits = output == "hits" && (colour == "always" ||
                                                 (colour == "auto" && isatty(STDOUT_FILENO) == 1));
    printer = std::make_unique<HitsPrinter>(
        output == "hits" ? HitsPrinter::Format::kHits : HitsPrinter::Format::kJson, colourHits,
        findtxt, !ignoreCase, [&events](const std::string& r) { events.printRecord(r); },
        [&events](const std::string& path, const std::string& reason, FailureKind kind) {
          events.printHitsFailure(path, reason, kind);
        });
    printer->cancel = &stopFlag;
    events.setHitsPrinter(printer.get());
  }

  TMyThread::setWorkers(jobs);
  TMyThread::Create(events, !listFile.empty(), folders, extnames, findtxt);
  TMyThread::waitForEnd();
  // The hits of the files reported last are still being listed.
  if (printer) printer->finish();
  failureLog().setListener(nullptr);

  if (!events.error().empty()) {
    std::fprintf(stderr, "%s\n", events.error().c_str());
    return kExitInputError;
  }
  return events.matches() > 0 ? kExitFound : kExitNotFound;
}

}  // namespace
}  // namespace lorvane

int main(int argc, char** argv) {
  lorvane::initLocaleFromEnvironment();
  try {
    return lorvane::run(argc, argv);
  } catch (const lorvane::InputError& e) {
    std::fprintf(stderr, "%s\n", e.message.c_str());
    return lorvane::kExitInputError;
  }
}
