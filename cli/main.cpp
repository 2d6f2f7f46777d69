// lorvane-cli: the search engine for scripts and servers. Prints one matching path
// per line (or NUL-terminated, or result-list lines, or hits), each failure-log entry
// on standard error as it is written, and a progress line on standard error when that
// is a terminal. Every record goes out whole with write(2) as soon as it is known:
// nothing waits in a buffer, so an interrupted or crashed run has printed all it found.
//
// Operands are folders and files, as with grep -r; none means ".". One operand that
// does not exist as it is but holds ";" is the window's form, folders joined by ";".
// An operand that cannot be searched is named on standard error and the others are
// searched.
//
// Exit status: 0 something matched (with -L: some file was listed), 1 nothing matched,
// 2 an input error, an operand that could not be searched or a failed write of the
// output; 128 + the signal when a signal ended the run (after the files in progress
// for the first one, at once for a second).
//
// The program's own messages are Chinese under a Chinese locale (LC_ALL, LC_MESSAGES
// or LANG naming zh), English otherwise. The failure-log entries are the engine's and
// read the same under every locale; "-o list" writes "." as the decimal separator
// whatever LC_NUMERIC says, and a list is read back with either "." or ",".

#include <fcntl.h>
#include <getopt.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "cache/text_cache.h"
#include "cli/hits_printer.h"
#include "core/file_collector.h"
#include "core/file_mask.h"
#include "core/grid_text.h"
#include "core/my_thread.h"
#include "core/result_list.h"
#include "core/run_inputs.h"
#include "core/search_criteria.h"
#include "core/settings_file.h"
#include "hits/hit_format.h"
#include "isolation/reader_helpers.h"
#include "matchers/failure_log.h"
#include "matchers/ocr_matcher.h"
#include "matchers/shared_flags.h"
#include "platform/delimited_list.h"
#include "platform/file_system.h"
#include "platform/locale_settings.h"
#include "platform/text_codec.h"

#ifndef LORVANE_VERSION
#define LORVANE_VERSION "unknown"
#endif

namespace lorvane {
namespace {

constexpr int kExitFound = 0;
constexpr int kExitNotFound = 1;
constexpr int kExitInputError = 2;

// The texts of -f files and of a list read from standard input are bounded like list files.
constexpr std::size_t kMaxTextFileBytes = 16u << 20;

// ---- Language ----

bool gChinese = false;

// The Chinese text under a Chinese locale, else the English one.
const char* tr(const char* zh, const char* en) {
  return gChinese ? zh : en;
}

// As gettext decides: the first of LC_ALL, LC_MESSAGES and LANG that is set. Told from
// the names, so that a locale whose data is not installed still gets its language.
bool chineseLocale() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return std::strncmp(v, "zh", 2) == 0;
  }
  return false;
}

// The reasons an operand fails most often, in the program's language; others as the
// system words them.
std::string errorText(int error) {
  switch (error) {
    case ENOENT:
      return tr("没有那个文件或目录", "No such file or directory");
    case EACCES:
      return tr("权限不够", "Permission denied");
    case ENOTDIR:
      return tr("不是目录", "Not a directory");
    case ELOOP:
      return tr("符号链接的层数过多", "Too many levels of symbolic links");
    case ENAMETOOLONG:
      return tr("文件名过长", "File name too long");
    case ENOSPC:
      return tr("设备上没有空间", "No space left on device");
    case EIO:
      return tr("输入/输出错误", "Input/output error");
    default:
      return systemErrorText(error);
  }
}

const char* kUsageZh =
    "用法: lorvane-cli [选项] [文件夹或文件...]\n"
    "\n"
    "在文件夹（及其子文件夹）和文件中查找含有任一查找文本的文档。没有给出文件夹时\n"
    "搜索当前文件夹；只给出一个、本身并不存在而含有 \";\" 的参数时，它是以 \";\"\n"
    "分隔的多个文件夹。直接给出的文件不论类型和名称都会被搜索。\n"
    "\n"
    "查找文本:\n"
    "  -e, --text TEXTS        要查找的文本，以 \",\" 分隔（双引号中的文本可含逗号）；\n"
    "                          可重复，每次都添加文本\n"
    "  -f, --file FILE         从 FILE 读取要查找的文本，每行一个（\"-\" 为标准输入）\n"
    "  -i, --ignore-case       不区分大小写（默认区分）\n"
    "      --all-text          包括页眉、页脚、脚注、批注和文本框：也搜索文字处理文档\n"
    "                          （.doc .docx .wps .rtf .odt）的页眉、页脚、脚注、尾注、批注和\n"
    "                          文本框，以及 PDF 页面的注释；默认只搜索正文\n"
    "      --ocr               识别扫描件中的文字（较慢）：没有文字层的 PDF 页面，以及\n"
    "                          -t 给出的图片（jpg jpeg png tif tiff bmp）\n"
    "      --ocr-lang LANGS    识别的语言，Tesseract 的写法（默认 chi_sim+eng）\n"
    "\n"
    "选择文件:\n"
    "  -t, --types LIST        不带 \"*.\" 的扩展名，以 \",\" 分隔\n"
    "                          （默认 doc,docx,wps,xls,xlsx,pdf,txt）；其他类型：\n"
    "                          pptx ppsx potx ppt pps dps（演示文稿），odt odp ott otp\n"
    "                          fodt fodp ods ots fods（OpenDocument），et ett（WPS 表格），\n"
    "                          rtf，ofd；其他扩展名按纯文本读取\n"
    "  -n, --name MASK         扩展名之前的文件名通配符，可用 * ? 和 [集合]（如 \"*报告\"）\n"
    "  -g, --glob GLOB         只搜索名称与 GLOB 相符的文件（可重复）；\"!GLOB\" 排除相符的\n"
    "                          文件和文件夹；GLOB 含 \"/\" 时与文件夹下的相对路径比较\n"
    "      --exclude GLOB      跳过名称与 GLOB 相符的文件\n"
    "      --exclude-dir GLOB  不进入名称与 GLOB 相符的文件夹\n"
    "      --max-depth N       最多进入 N 层：1 只搜索直接位于文件夹中的文件\n"
    "      --follow            进入指向文件夹的符号链接；每个文件夹只进入一次，循环的\n"
    "                          链接不进入，经不同路径到达的文件只列出一次\n"
    "      --size OP:KB[:KB2]  大小筛选；OP 为 >、< 或 ><（如 \"><:10:1000\"）\n"
    "      --modified OP:DATE[:DATE2]  修改日期筛选，DATE 格式为 YYYY-MM-DD\n"
    "      --created OP:DATE[:DATE2]   创建日期筛选\n"
    "  -l, --list FILE         只搜索已保存的结果列表中的文件（\"-\" 为标准输入；也可以是\n"
    "                          每行一个路径的列表）；可重复。此时不使用文件夹、类型和筛选\n"
    "\n"
    "输出:\n"
    "  -o, --output FORMAT     paths（默认）：每行一个匹配文件的路径；\n"
    "                          list：结果列表行（序号,路径,大小,修改时间,创建时间）；\n"
    "                          hits：每个匹配文件的路径，然后每处命中一行\n"
    "                          \"  位置: 上下文\"（每个文件最多 1000 行）；\n"
    "                          json：每个匹配文件一行 JSON 对象\n"
    "  -c, --count             每个匹配文件一行：路径、\":\" 和命中次数\n"
    "  -L, --files-without-match  列出搜索过但不含查找文本的文件\n"
    "      --color[=WHEN]      为 -o hits 的命中着色：auto（默认：标准输出是终端且\n"
    "                          未设置 NO_COLOR、TERM 不是 dumb 时）、always 或 never\n"
    "  -0, --null              用 NUL 代替换行结束每个路径（paths 和 -L）\n"
    "      --failures FORMAT   无法搜索的文件在标准错误上的形式：plain（默认）：条目\n"
    "                          \"消息|原因|路径\"；kind：类型、制表符、条目；json：每行一个\n"
    "                          含 kind、message、reason 和 path 的 JSON 对象。类型：\n"
    "                          encrypted、damaged、unsupported、too-large、timed-out、\n"
    "                          read-error、no-text-layer（只有图片的 PDF）、other\n"
    "\n"
    "运行:\n"
    "  -j, --jobs N            同时匹配 N 个文件（1 到 64）；0 或不给出：本进程可用的\n"
    "                          每个处理器一个。输出与 N 无关\n"
    "      --file-timeout SECONDS  读取时间超过此秒数的文档被放弃（默认 120），\n"
    "                          列为未搜索\n"
    "      --file-memory MB    读取一个文档的进程最多使用的内存（默认 1024 MB）；\n"
    "                          超过的文档列为未搜索\n"
    "      --no-cache          不用文本缓存：每个文档都重新读取（默认使用\n"
    "                          $XDG_CACHE_HOME/lorvane 中的缓存，再次搜索更快）\n"
    "      --cache-dir DIR     文本缓存放在 DIR 中\n"
    "      --cache-clear       清空文本缓存（单独给出时只做这一件事）\n"
    "  -h, --help              显示本帮助\n"
    "      --version           显示版本\n"
    "\n"
    "界限包含端点：\">\" 10 KB 接受 10240 字节及以上；日期 D 表示 D 00:00:00。Ctrl-C\n"
    "（或 SIGTERM）在正在搜索的文件完成后结束运行，再按一次立即结束。\n"
    "退出状态：0 有匹配（-L：列出了文件），1 没有匹配，2 输入错误、无法搜索的参数或\n"
    "输出写入失败，128 + 信号编号：被信号结束（如 Ctrl-C 为 130）。\n";

const char* kUsageEn =
    "Usage: lorvane-cli [options] [FOLDER or FILE...]\n"
    "\n"
    "Finds the documents in the folders (and their subfolders) and files that contain\n"
    "any of the texts. Without an operand the current folder is searched; a single\n"
    "operand that does not exist as it is but holds \";\" is a \";\"-separated list of\n"
    "folders. A file given directly is searched whatever its type and name.\n"
    "\n"
    "Texts:\n"
    "  -e, --text TEXTS        texts to find, \",\"-separated (a text in double quotes may\n"
    "                          hold commas); may be repeated, each adds texts\n"
    "  -f, --file FILE         texts to find from FILE, one per line (\"-\": standard input)\n"
    "  -i, --ignore-case       letters need not match in case (default: they must)\n"
    "      --all-text          also search the headers, footers, footnotes, endnotes,\n"
    "                          comments and text boxes of word-processor documents\n"
    "                          (.doc .docx .wps .rtf .odt) and the annotations of PDF\n"
    "                          pages;\n"
    "                          by default only the main text is searched\n"
    "      --ocr               recognise the text in scans (slower): PDF pages without\n"
    "                          a text layer, and pictures given to -t (jpg jpeg png\n"
    "                          tif tiff bmp)\n"
    "      --ocr-lang LANGS    the languages to recognise, as Tesseract names them\n"
    "                          (default chi_sim+eng)\n"
    "\n"
    "Files:\n"
    "  -t, --types LIST        extensions without \"*.\", \",\"-separated\n"
    "                          (default doc,docx,wps,xls,xlsx,pdf,txt); further kinds:\n"
    "                          pptx ppsx potx ppt pps dps (presentations), odt odp ott\n"
    "                          otp fodt fodp ods ots fods (OpenDocument), et ett (WPS\n"
    "                          spreadsheets), rtf, ofd; any other extension is read as\n"
    "                          plain text\n"
    "  -n, --name MASK         file-name mask with * ? and [sets], for the name before\n"
    "                          its extension (e.g. \"*report\")\n"
    "  -g, --glob GLOB         search only files whose name matches GLOB (repeatable);\n"
    "                          \"!GLOB\" leaves out the files and folders it matches; a GLOB\n"
    "                          holding \"/\" is matched against the path below the folder\n"
    "      --exclude GLOB      skip files whose name matches GLOB\n"
    "      --exclude-dir GLOB  do not enter folders whose name matches GLOB\n"
    "      --max-depth N       descend at most N levels: 1 searches only the files\n"
    "                          directly in a folder\n"
    "      --follow            enter symbolic links to folders; each folder is entered\n"
    "                          once, a link that loops is not, and a file reached by\n"
    "                          several ways is listed once\n"
    "      --size OP:KB[:KB2]  size filter; OP is >, < or >< (e.g. \"><:10:1000\")\n"
    "      --modified OP:DATE[:DATE2]  modification-date filter, DATE as YYYY-MM-DD\n"
    "      --created OP:DATE[:DATE2]   creation-date filter\n"
    "  -l, --list FILE         search only the files of a saved result list (\"-\":\n"
    "                          standard input; a list of paths, one per line, is read too);\n"
    "                          repeatable. Folders, types and filters are then not used\n"
    "\n"
    "Output:\n"
    "  -o, --output FORMAT     paths (default): one matching path per line;\n"
    "                          list: result-list lines (number,path,size,modified,created);\n"
    "                          hits: each matching path, then one line per hit,\n"
    "                          \"  PLACE: context\" (at most 1000 per file);\n"
    "                          json: one JSON object per matching file and line\n"
    "  -c, --count             one line per matching file: its path, \":\" and its hits\n"
    "  -L, --files-without-match  list the files searched that do not contain the texts\n"
    "      --color[=WHEN]      colour the hits of -o hits: auto (the default: when standard\n"
    "                          output is a terminal, NO_COLOR is not set and TERM is not\n"
    "                          dumb), always or never\n"
    "  -0, --null              a NUL after each path instead of a line end (paths, -L)\n"
    "      --failures FORMAT   how files that could not be searched are printed on\n"
    "                          standard error: plain (default): the entry,\n"
    "                          \"message|reason|path\"; kind: the kind, a tab, the\n"
    "                          entry; json: one JSON object per line with kind,\n"
    "                          message, reason and path. Kinds: encrypted, damaged,\n"
    "                          unsupported, too-large, timed-out, read-error,\n"
    "                          no-text-layer (a PDF of pictures only), other\n"
    "\n"
    "Running:\n"
    "  -j, --jobs N            match N files at a time (1 to 64); 0 or absent: one per\n"
    "                          processor this process may use. The output is the same\n"
    "                          for every N\n"
    "      --file-timeout SECONDS  give up a document that takes longer to read\n"
    "                          (default 120); it is listed as not searched\n"
    "      --file-memory MB    the memory the process reading a document may take\n"
    "                          (default 1024 MB); a document that needs more is listed\n"
    "                          as not searched\n"
    "      --no-cache          read every document again, without the text cache (by\n"
    "                          default the cache in $XDG_CACHE_HOME/lorvane answers\n"
    "                          for documents unchanged since they were read)\n"
    "      --cache-dir DIR     keep the text cache in DIR\n"
    "      --cache-clear       empty the text cache (given alone, that is all it does)\n"
    "  -h, --help              this text\n"
    "      --version           the version\n"
    "\n"
    "Bounds are inclusive: \">\" 10 KB accepts 10240 bytes and more; a date D stands for\n"
    "D 00:00:00. Ctrl-C (or SIGTERM) ends the run after the files in progress; a second\n"
    "one ends it at once.\n"
    "Exit status: 0 something matched (-L: a file was listed), 1 nothing matched, 2 an\n"
    "input error, an operand that could not be searched or a failed write of the output,\n"
    "128 + the signal number when a signal ended the run (130 for Ctrl-C).\n";

// ---- Option values ----

struct InputError {
  std::string message;
};

std::string optionName(const char* option) {
  return std::string("--") + option;
}

std::uint8_t parseOp(const std::string& op, const char* option) {
  if (op == ">") return kCompareAtLeast;
  if (op == "<") return kCompareAtMost;
  if (op == "><") return kCompareBetween;
  throw InputError{optionName(option) +
                   tr(": 比较符必须是 >、< 或 ><", ": the operator must be >, < or ><")};
}

double parseKb(const std::string& s, const char* option) {
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end != '\0' || !(v >= 0) || v > 9e15)
    throw InputError{optionName(option) + tr(": 无效的大小 '", ": invalid size '") + s + "'"};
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
  throw InputError{optionName(option) + tr(": 无效的日期 '", ": invalid date '") + s +
                   tr("'（格式 YYYY-MM-DD）", "' (the form is YYYY-MM-DD)")};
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
    throw InputError{optionName(option) +
                     tr(": 格式为 OP:VALUE[:VALUE2]", ": the form is OP:VALUE[:VALUE2]")};
  if (parts[0] == "><" && parts.size() != 3)
    throw InputError{optionName(option) + tr(": >< 需要两个值", ": >< needs two values")};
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

// A whole number from low to high.
long parseNumber(const std::string& s, long low, long high, const char* option) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || errno != 0 || v < low || v > high)
    throw InputError{optionName(option) + tr(": 必须是 ", ": must be a whole number from ") +
                     std::to_string(low) + tr(" 到 ", " to ") + std::to_string(high) +
                     tr(" 之间的整数，不能是 '", ", not '") + s + "'"};
  return v;
}

// The processors this process may run on (taskset, cgroups' cpusets), at least one.
int usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

// ---- Output ----

// Writes all of text to fd with as many write(2) calls as it takes; 0, or the errno
// value of the write that failed.
int writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

void printError(const std::string& message) {
  writeAll(STDERR_FILENO, "lorvane-cli: " + message + "\n");
}

// Interrupts so far, the first signal's number, and whether a progress line is on the
// terminal: read when a signal arrives, so they are lock-free atomics.
std::atomic<int> interrupts{0};
std::atomic<int> firstSignal{0};
std::atomic<bool> progressShown{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
// The notice of the first interrupt, in the program's language; set before the
// signals' thread starts. A literal: the program may be ending (and its strings
// destroyed) when the signal comes.
const char* gInterruptNotice = "";

// How a file that could not be searched is printed on standard error (--failures).
enum class FailureFormat {
  kPlain,  // the entry, "message|reason|path"
  kKind,   // the kind's name, a tab, the entry
  kJson,   // {"kind","message","reason","path"}
};

// What standard output lists.
enum class Output { kPaths, kList, kHits, kJson, kCount, kWithoutMatch };

// The callbacks run on the matching thread whose file's turn it is, one at a time.
class CliEvents : public SearchEvents {
 public:
  CliEvents(Output output, bool nullOutput, bool progress, FailureFormat failureFormat,
            const FileList& files)
      : output_(output),
        nullOutput_(nullOutput),
        progress_(progress),
        failureFormat_(failureFormat),
        files_(files) {}

  // With -o hits, -o json or -c: each matching file goes to the printer, which prints
  // it with its hits while the search goes on.
  void setHitsPrinter(HitsPrinter* printer) { printer_ = printer; }

  // One record on standard output, whole; from any thread.
  void printRecord(const std::string& record) {
    std::lock_guard lock(outputMutex_);
    writeOut(record);
  }

  void showfilecounts(std::int32_t n) override {
    std::lock_guard lock(outputMutex_);
    filecounts_ = n;
    drawProgress(true);
  }
  void showfinishes(std::int32_t n) override {
    std::lock_guard lock(outputMutex_);
    // The files are delivered in list order: file n - 1 has been searched, and whether
    // it matched is told next (addlist), before the next file's turn.
    if (output_ == Output::kWithoutMatch) {
      flushWithoutMatchLocked();
      pending_ = static_cast<std::size_t>(n - 1);
      pendingOpen_ = true;
      pendingSkip_ = failedSinceLast_;
    }
    failedSinceLast_ = false;
    finishes_ = n;
    drawProgress(false);
  }
  void addlist(const Tfileinfo& info) override {
    ++matches_;
    if (output_ == Output::kWithoutMatch) {
      std::lock_guard lock(outputMutex_);
      pendingSkip_ = true;
      drawProgress(true);
      return;
    }
    if (printer_) {
      printer_->add(info);
      std::lock_guard lock(outputMutex_);
      drawProgress(true);
      return;
    }
    std::string record;
    if (output_ == Output::kList) {
      record = formatResultLine(matches_, resultRowOf(info));
      record.push_back('\n');
    } else {
      record = info.name;
      record.push_back(nullOutput_ ? '\0' : '\n');
    }
    std::lock_guard lock(outputMutex_);
    writeOut(record);
  }
  void runEnded(const std::string& error) override {
    std::lock_guard lock(outputMutex_);
    // A stop leaves the last delivered file's answer open: it was searched to its end.
    flushWithoutMatchLocked();
    clearProgress();
    error_ = error;
  }

  // One failure-log entry on standard error, on one line; called on the thread that
  // delivers the entry.
  void printFailure(const FailureEntry& entry) {
    {
      std::lock_guard lock(outputMutex_);
      failedSinceLast_ = true;
    }
    if (failureFormat_ == FailureFormat::kJson) {
      FailureFields f = splitFailureEntry(entry.text);
      printFailureLine(hits::failureJsonLine(entry.kind, f.message, f.reason, f.path));
    } else {
      printFailureLine(oneLine(entry.text, entry.kind));
    }
  }
  // A matching file whose hits could not be listed (-o hits, -o json, -c).
  void printHitsFailure(const std::string& path, const std::string& reason, FailureKind kind) {
    if (failureFormat_ == FailureFormat::kJson)
      printFailureLine(hits::failureJsonLine(kind, {}, reason, path));
    else
      printFailureLine(oneLine(path + ": " + reason, kind));
  }
  // Entries before the run (collection's) belong to no file of it.
  void forgetFailures() {
    std::lock_guard lock(outputMutex_);
    failedSinceLast_ = false;
  }

  int matches() const { return matches_; }
  int listedWithoutMatch() const { return withoutMatch_; }
  const std::string& error() const { return error_; }
  // The errno value of the first write to standard output that failed, or 0.
  int writeError() const { return writeError_.load(); }

 private:
  // A record on standard output; after a failed write, nothing more is written and
  // the run is stopped.
  void writeOut(std::string_view record) {
    clearProgress();
    if (writeError_.load() == 0) {
      if (int e = writeAll(STDOUT_FILENO, record)) {
        writeError_ = e;
        stopFlag = true;
        terminateRequested = true;
      }
    }
    drawProgress(true);
  }

  void flushWithoutMatchLocked() {
    if (!pendingOpen_) return;
    pendingOpen_ = false;
    if (pendingSkip_ || pending_ >= files_.size()) return;
    ++withoutMatch_;
    std::string record = files_[pending_].name;
    record.push_back(nullOutput_ ? '\0' : '\n');
    writeOut(record);
  }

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
    int n =
        std::snprintf(line, sizeof line,
                      tr("\r共找到符合类型的文件数 %d  已搜索文件数 %d  包含查找文本的文件数 %d ",
                         "\rfiles of the chosen types %d  searched %d  containing the texts %d "),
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

  Output output_;
  bool nullOutput_;
  bool progress_;
  FailureFormat failureFormat_;
  const FileList& files_;
  HitsPrinter* printer_ = nullptr;
  std::mutex outputMutex_;  // standard output and error, and the progress line
  unsigned long calls_ = 0;
  std::int32_t filecounts_ = 0;
  std::int32_t finishes_ = 0;
  int matches_ = 0;
  // -L: the file delivered last, whose answer is still open, and whether it is left out
  // (it matched, or could not be searched).
  std::size_t pending_ = 0;
  bool pendingOpen_ = false;
  bool pendingSkip_ = false;
  bool failedSinceLast_ = false;
  int withoutMatch_ = 0;
  std::atomic<int> writeError_{0};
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
      firstSignal = signal;
      stopFlag = true;
      terminateRequested = true;
      // Said also when standard error is no terminal: a service manager's log shows
      // why the program has not ended yet.
      if (progressShown.load()) {
        [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, "\n", 1);
      }
      [[maybe_unused]] ssize_t n =
          ::write(STDERR_FILENO, gInterruptNotice, std::strlen(gInterruptNotice));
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

// ---- Inputs ----

// All of standard input, or of the file at path ("-" for standard input), up to limit
// bytes.
std::string readInput(const std::string& path, std::size_t limit) {
  std::string bytes, error;
  if (path == "-") {
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw InputError{tr("标准输入: ", "standard input: ") + errorText(errno)};
      if (n == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
      if (bytes.size() > limit)
        throw InputError{tr("标准输入: 大于 ", "standard input: larger than ") +
                         std::to_string(limit >> 20) + " MB"};
    }
    return bytes;
  }
  InputFile file;
  if (!file.open(path, error)) throw InputError{path + ": " + error};
  switch (file.readAll(bytes, limit, error)) {
    case InputFile::ReadResult::kRead:
      return bytes;
    case InputFile::ReadResult::kTooLarge:
      throw InputError{path + tr(": 大于 ", ": larger than ") + std::to_string(limit >> 20) +
                       " MB"};
    case InputFile::ReadResult::kFailed:
      break;
  }
  throw InputError{path + ": " + error};
}

// The texts of a -f file, one per line, as items of the ","-separated texts: a line
// that holds "," or opens with a double quote is quoted. Blank lines find nothing and
// are left out.
void addTextsFromFile(const std::string& path, std::vector<std::string>& texts) {
  std::string bytes = readInput(path, kMaxTextFileBytes);
  std::string text = bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
                             bytes.starts_with("\xFE\xFF")
                         ? textFileToUtf8(bytes)
                         : bytes;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (trimBlanks(utf8ToUtf16(line)).empty()) continue;
    if (line.find(',') != std::string::npos || line.front() == '"') {
      std::string quoted = "\"";
      for (char c : line) {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
      }
      line = quoted + "\"";
    }
    texts.push_back(std::move(line));
  }
}

// The size text of a list row with "." as its decimal separator, whichever of "." and
// "," it was written with (lists follow the writer's LC_NUMERIC).
std::string withDecimalPoint(std::string size) {
  for (char& c : size)
    if (c == ',') c = '.';
  return size;
}

// The record of a bare path in a list: the file as it is now (not a folder).
bool fileInfoOfPath(const std::string& path, Tfileinfo& info) {
  if (path.empty() || directoryExists(path)) return false;
  FileList one;
  SearchCriteria none;
  Collector collector(none, one);
  try {
    if (!collector.addFile(path)) return false;
  } catch (const std::system_error&) {
    return false;
  }
  info = std::move(one.front());
  return true;
}

// The files of a list: the rows of a result list, and lines that name an existing
// file as a whole (a list of paths, one per line). Returns how many lines were
// neither; the first of them is named in firstBad.
std::size_t addListFiles(const std::string& path, FileList& files, std::string& firstBad) {
  std::string bytes = readInput(path, kMaxResultListBytes);
  std::vector<ListLine> lines;
  try {
    lines = parseListLines(bytes);
  } catch (const ResultListError& e) {
    if (e.reason == ResultListError::Reason::kLineTooLong)
      throw InputError{path + tr(": 第 ", ": line ") + std::to_string(e.line) +
                       tr(" 行长于 64 KB，不能调入", " is longer than 64 KB; the list is refused")};
    throw InputError{path + tr(": 结果列表文件大于 64 MB，不能调入",
                               ": the list is larger than 64 MB and is refused")};
  }
  std::size_t bad = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const ListLine& line = lines[k];
    if (line.text.empty()) continue;
    Tfileinfo info;
    if (line.row) {
      const ResultRow& r = *line.row;
      try {
        files.push_back(fileInfoFromRow(r[0], withDecimalPoint(r[1]), r[2], r[3]));
        continue;
      } catch (const ConversionError& e) {
        // A path holding four commas is a bare path too.
        if (fileInfoOfPath(line.text, info)) {
          files.push_back(std::move(info));
          continue;
        }
        throw InputError{path + tr(": 第 ", ": line ") + std::to_string(k + 1) + ": " + e.what()};
      }
    }
    if (fileInfoOfPath(line.text, info)) {
      files.push_back(std::move(info));
      continue;
    }
    if (bad++ == 0) firstBad = std::to_string(k + 1) + ": " + line.text;
  }
  return bad;
}

// The folders and files to search: the operands, or the window's ";"-joined form.
std::vector<std::string> operandList(const std::vector<std::string>& operands) {
  if (operands.empty()) return {"."};
  if (operands.size() == 1 && operands[0].find(';') != std::string::npos) {
    struct stat st;
    if (::stat(operands[0].c_str(), &st) != 0) {
      std::vector<std::string> out;
      for (std::string& folder : splitDelimited(operands[0], ';'))
        if (!trimBlanks(utf8ToUtf16(folder)).empty()) out.push_back(std::move(folder));
      return out;
    }
  }
  return operands;
}

// ---- The run ----

// What a bad option says, as one line, then where to read more.
int badOption(const std::string& message) {
  printError(message);
  writeAll(STDERR_FILENO, tr("请用 'lorvane-cli --help' 查看更多信息。\n",
                             "Try 'lorvane-cli --help' for more information.\n"));
  return kExitInputError;
}

// Prints text on standard output; a failed write is an error, as for the results.
int printText(const std::string& text) {
  if (int e = writeAll(STDOUT_FILENO, text)) {
    printError(tr("写入标准输出失败：", "write error on standard output: ") + errorText(e));
    return kExitInputError;
  }
  return kExitFound;
}

int run(int argc, char** argv) {
  std::vector<std::string> texts, textFiles, listFiles;
  std::string types = "doc,docx,wps,xls,xlsx,pdf,txt", output = "paths";
  std::string mask, sizeArg, modifiedArg, createdArg;
  std::string colour = "auto";
  std::string failures = "plain";
  bool ignoreCase = false, nullOutput = false, count = false, withoutMatch = false;
  bool allText = false;
  OcrSetting ocr;
  WalkOptions walk;
  enum {
    kOptSize = 1000,
    kOptModified,
    kOptCreated,
    kOptColour,
    kOptFileTimeout,
    kOptFileMemory,
    kOptFailures,
    kOptExclude,
    kOptExcludeDir,
    kOptMaxDepth,
    kOptFollow,
    kOptVersion,
    kOptAllText,
    kOptNoCache,
    kOptCacheDir,
    kOptCacheClear,
    kOptOcr,
    kOptOcrLang,
  };
  bool useCache = true, clearCache = false;
  std::string cacheDir = cache::defaultDirectory();
  int jobs = 0;
  int fileTimeout = kDefaultFileTimeoutSeconds;
  std::uint64_t fileMemory = kDefaultReaderMemoryLimit;
  static const option kOptions[] = {
      {"text", required_argument, nullptr, 'e'},
      {"file", required_argument, nullptr, 'f'},
      {"types", required_argument, nullptr, 't'},
      {"ignore-case", no_argument, nullptr, 'i'},
      {"all-text", no_argument, nullptr, kOptAllText},
      {"no-cache", no_argument, nullptr, kOptNoCache},
      {"cache-dir", required_argument, nullptr, kOptCacheDir},
      {"cache-clear", no_argument, nullptr, kOptCacheClear},
      {"ocr", no_argument, nullptr, kOptOcr},
      {"ocr-lang", required_argument, nullptr, kOptOcrLang},
      {"name", required_argument, nullptr, 'n'},
      {"glob", required_argument, nullptr, 'g'},
      {"exclude", required_argument, nullptr, kOptExclude},
      {"exclude-dir", required_argument, nullptr, kOptExcludeDir},
      {"max-depth", required_argument, nullptr, kOptMaxDepth},
      {"follow", no_argument, nullptr, kOptFollow},
      {"size", required_argument, nullptr, kOptSize},
      {"modified", required_argument, nullptr, kOptModified},
      {"created", required_argument, nullptr, kOptCreated},
      {"list", required_argument, nullptr, 'l'},
      {"output", required_argument, nullptr, 'o'},
      {"count", no_argument, nullptr, 'c'},
      {"files-without-match", no_argument, nullptr, 'L'},
      {"null", no_argument, nullptr, '0'},
      {"color", optional_argument, nullptr, kOptColour},
      {"colour", optional_argument, nullptr, kOptColour},
      {"jobs", required_argument, nullptr, 'j'},
      {"file-timeout", required_argument, nullptr, kOptFileTimeout},
      {"file-memory", required_argument, nullptr, kOptFileMemory},
      {"failures", required_argument, nullptr, kOptFailures},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kOptVersion},
      {nullptr, 0, nullptr, 0},
  };
  // The parser's own messages are printed here, in the program's language.
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, ":e:f:t:in:g:l:o:cL0j:h", kOptions, nullptr)) != -1) {
    switch (c) {
      case 'e':
        texts.push_back(optarg);
        break;
      case 'f':
        textFiles.push_back(optarg);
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
      case 'g':
        walk.globs.push_back(optarg);
        break;
      case kOptExclude:
        walk.excludeFiles.push_back(optarg);
        break;
      case kOptExcludeDir:
        walk.excludeFolders.push_back(optarg);
        break;
      case kOptMaxDepth:
        walk.maxDepth = static_cast<int>(parseNumber(optarg, 0, 100000, "max-depth"));
        break;
      case kOptFollow:
        walk.follow = true;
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
        listFiles.push_back(optarg);
        break;
      case 'o':
        output = optarg;
        break;
      case 'c':
        count = true;
        break;
      case 'L':
        withoutMatch = true;
        break;
      case '0':
        nullOutput = true;
        break;
      case kOptColour:
        colour = optarg ? optarg : "auto";
        break;
      case 'j':
        jobs = static_cast<int>(parseNumber(optarg, 0, TMyThread::kMaxWorkers, "jobs"));
        break;
      case kOptFileTimeout:
        fileTimeout = static_cast<int>(parseNumber(optarg, 1, 86400, "file-timeout"));
        break;
      case kOptFileMemory:
        fileMemory = static_cast<std::uint64_t>(parseNumber(optarg, 64, 1 << 20, "file-memory"))
                     << 20;
        break;
      case kOptFailures:
        failures = optarg;
        break;
      case kOptAllText:
        allText = true;
        break;
      case kOptNoCache:
        useCache = false;
        break;
      case kOptCacheDir:
        cacheDir = optarg;
        break;
      case kOptCacheClear:
        clearCache = true;
      case kOptOcr:
        ocr.enabled = true;
        break;
      case kOptOcrLang:
        // Tesseract opens files named by the languages: only names joined by "+".
        if (!ocrLanguagesValid(optarg))
          return badOption(std::string(tr("识别语言无效：", "invalid recognition languages: ")) +
                           optarg);
        ocr.languages = optarg;
        break;
      case 'h':
        return printText(tr(kUsageZh, kUsageEn));
      case kOptVersion:
        return printText("lorvane-cli " LORVANE_VERSION "\n");
      case ':': {
        std::string name = argv[optind - 1];
        return badOption(tr("选项 '", "option '") + name +
                         tr("' 需要一个参数", "' requires an argument"));
      }
      default: {
        std::string name = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        if (optopt != 0 && !(name.starts_with("--") && optopt >= 1000) &&
            !(name.starts_with("--") && std::strchr("hciL0", optopt))) {
          return badOption(tr("无效的选项 -- '", "invalid option -- '") +
                           std::string(1, static_cast<char>(optopt)) + "'");
        }
        if (optopt != 0) {
          name = name.substr(0, name.find('='));
          return badOption(tr("选项 '", "option '") + name +
                           tr("' 不接受参数", "' doesn't allow an argument"));
        }
        return badOption(tr("无法识别的选项 '", "unrecognized option '") + name + "'");
      }
    }
  }
  if (output != "paths" && output != "list" && output != "hits" && output != "json")
    throw InputError{tr("--output: 只能是 paths、list、hits 或 json",
                        "--output: must be paths, list, hits or json")};
  if (colour != "auto" && colour != "always" && colour != "never")
    throw InputError{
        tr("--color: 只能是 auto、always 或 never", "--color: must be auto, always or never")};
  if (count && withoutMatch)
    throw InputError{tr("-c 和 -L 不能同时使用", "-c and -L cannot be used together")};
  if ((count || withoutMatch) && output != "paths")
    throw InputError{std::string(count ? "-c" : "-L") +
                     tr(" 不能与 -o 同时使用", " cannot be used with -o")};
  if (nullOutput && (output != "paths" || count))
    throw InputError{tr("--null: 只用于 -o paths 和 -L", "--null: only with -o paths and -L")};
  if (failures != "plain" && failures != "kind" && failures != "json")
    throw InputError{
        tr("--failures: 只能是 plain、kind 或 json", "--failures: must be plain, kind or json")};
  const FailureFormat failureFormat = failures == "kind"   ? FailureFormat::kKind
                                      : failures == "json" ? FailureFormat::kJson
                                                           : FailureFormat::kPlain;
  const Output form = count              ? Output::kCount
                      : withoutMatch     ? Output::kWithoutMatch
                      : output == "list" ? Output::kList
                      : output == "hits" ? Output::kHits
                      : output == "json" ? Output::kJson
                                         : Output::kPaths;
  std::vector<std::string> operands(argv + optind, argv + argc);
  if (cacheDir.empty() || cacheDir[0] != '/')
    throw InputError{tr("--cache-dir: 需要绝对路径", "--cache-dir: needs an absolute path")};
  if (clearCache) {
    cache::TextCache textCache(cacheDir);
    textCache.clear();
    // Alone, clearing is the whole job.
    if (texts.empty() && textFiles.empty()) return kExitFound;
  }
  if (!listFiles.empty() && !operands.empty())
    throw InputError{
        tr("-l 与文件夹或文件参数不能同时使用", "-l cannot be used with folder or file operands")};
  int stdinReaders = 0;
  for (const auto& f : textFiles) stdinReaders += f == "-";
  for (const auto& f : listFiles) stdinReaders += f == "-";
  if (stdinReaders > 1)
    throw InputError{tr("标准输入只能读取一次（-f - 或 -l -）",
                        "standard input can be read only once (-f - or -l -)")};

  for (const std::string& f : textFiles) addTextsFromFile(f, texts);
  std::string joinedTexts;
  for (const std::string& t : texts) {
    if (!joinedTexts.empty()) joinedTexts += ',';
    joinedTexts += t;
  }
  std::u16string findtxt = utf8ToUtf16(joinedTexts);
  if (checkFindText(findtxt))
    throw InputError{tr(run_messages::kNoFindText, "no text to find: give one with -e or -f")};

  // Every problem with the operands is told; the run goes on with the rest.
  bool operandFailed = false;
  FileList files;
  std::vector<std::u16string> extlist;
  SearchCriteria& criteria = searchCriteria();
  if (!listFiles.empty()) {
    // ";" separates lists as it separates folders.
    std::vector<std::string> lists;
    for (const std::string& l : listFiles) {
      struct stat st;
      if (l != "-" && l.find(';') != std::string::npos && ::stat(l.c_str(), &st) != 0) {
        for (std::string& one : splitDelimited(l, ';'))
          if (!one.empty()) lists.push_back(std::move(one));
      } else {
        lists.push_back(l);
      }
    }
    for (const std::string& l : lists) {
      std::string firstBad;
      std::size_t bad = addListFiles(l, files, firstBad);
      if (bad > 0) {
        // Lines the list form does not know, and no file by that name either.
        printError((l == "-" ? std::string(tr("标准输入", "standard input")) : l) + ": " +
                   std::to_string(bad) +
                   tr(" 行既不是结果列表的行（序号,路径,大小,修改时间,创建时间），也不是存在的"
                      "文件的路径，没有被搜索；第一行是第 ",
                      " lines are neither result-list lines (number,path,size,modified,created) "
                      "nor paths of existing files, and were not searched; the first is line ") +
                   firstBad);
        operandFailed = true;
      }
    }
  } else {
    for (const std::string& t : splitDelimited(types, ',')) {
      if (t.empty()) continue;
      extlist.push_back(u"*." + utf8ToUtf16(t));
    }
    if (checkTypes(!extlist.empty()))
      throw InputError{tr(run_messages::kNoType, "no file type chosen (-t)")};
    criteria = SearchCriteria{};
    criteria.filename.filterstr = trimBlanks(utf8ToUtf16(mask));
    criteria.filename.use = !criteria.filename.filterstr.empty();
    // A pattern that cannot be used stops the run before anything is walked.
    for (const std::u16string& ext : extlist) {
      std::u16string pattern;
      for (char16_t ch : ext)
        pattern += ch == u'*' && criteria.filename.use ? criteria.filename.filterstr
                                                       : std::u16string(1, ch);
      bool bad = false;
      try {
        FileMask(pattern).matches(u"x");
      } catch (const InvalidMaskError&) {
        bad = true;
      }
      for (char16_t ch : pattern)
        bad = bad || ch < 0x20 || ch == 0x7F || ch == u'"' || ch == u'/' || ch == u':' ||
              ch == u'<' || ch == u'>' || ch == u'\\' || ch == u'|';
      if (bad || trimBlanks(pattern).empty())
        throw InputError{tr("文件类型或文件名通配符无效：", "invalid file type or name mask: ") +
                         utf16ToUtf8(pattern)};
    }
    if (!sizeArg.empty()) setSizeFilter(sizeArg);
    if (!modifiedArg.empty()) setDateFilter(criteria.lastWriteDate, modifiedArg, "modified");
    if (!createdArg.empty()) setDateFilter(criteria.createDate, createdArg, "created");
  }

  // From here on the numbers this program writes use ".", whatever LC_NUMERIC says.
  setDecimalSeparator(u'.');
  matchCaseFlag = !ignoreCase;
  allTextFlag = allText;
  setOcrFlag(ocr);
  ReaderHelperSettings helpers = readerHelperSettings();
  helpers.timeoutSeconds = fileTimeout;
  helpers.memoryLimitBytes = fileMemory;
  setReaderHelperSettings(helpers);
  std::shared_ptr<cache::TextCache> textCache;
  bool cacheOffAtStart = false;
  if (useCache) {
    const SettingsRead settings = readSettingsFile(settingsFilePath());
    const std::uint64_t limitMegabytes =
        settings.cacheLimitMegabytes > 0 ? settings.cacheLimitMegabytes : 1024;
    textCache = std::make_shared<cache::TextCache>(cacheDir, limitMegabytes << 20);
    if (!textCache->enabled())
      printError(tr("文本缓存已关闭：", "the text cache is off: ") + textCache->reason());
    cacheOffAtStart = !textCache->enabled();
  }
  // The hits of each file found are printed after it, from the cache where it kept them.
  TMyThread::setTextCache(textCache,
                          form == Output::kHits || form == Output::kJson || form == Output::kCount);
  failureLog().clear();
  stopFlag = false;

  CliEvents events(form, nullOutput, isatty(STDERR_FILENO) == 1, failureFormat, files);
  failureLog().setListener([&events](const FailureEntry& entry) { events.printFailure(entry); });

  routeSignalsToTheirThread();

  if (listFiles.empty()) {
    Collector collector(criteria, files, [] { return interrupts.load() > 0 || stopFlag.load(); });
    walk.loopFound = [](const std::string& path) {
      printError(path + tr(": 符号链接指回它所在的文件夹，没有进入",
                           ": the symbolic link leads back to a folder it is in; not entered"));
    };
    collector.setWalkOptions(walk);
    for (const std::string& operand : operandList(operands)) {
      if (interrupts.load() > 0 || events.writeError()) break;
      struct stat st;
      if (::stat(operand.c_str(), &st) != 0) {
        printError(operand + ": " + errorText(errno));
        operandFailed = true;
        continue;
      }
      try {
        if (S_ISDIR(st.st_mode)) {
          int fd = ::open(operand.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
          if (fd < 0) {
            printError(operand + ": " + errorText(errno));
            operandFailed = true;
            continue;
          }
          ::close(fd);
          collector.searchfile(operand, extlist);
        } else {
          collector.addFile(operand);
        }
      } catch (const std::system_error& e) {
        printError(operand + ": " + errorText(e.code().value()));
        operandFailed = true;
      } catch (const CollectionError&) {
        printError(operand + ": " + errorText(ENAMETOOLONG));
        operandFailed = true;
      }
    }
  }
  events.forgetFailures();

  std::unique_ptr<HitsPrinter> printer;
  if (interrupts.load() == 0 && !files.empty()) {
    // After the signals' thread: the printer's thread must not take them either.
    if (form == Output::kHits || form == Output::kJson || form == Output::kCount) {
      const char* term = std::getenv("TERM");
      const char* noColour = std::getenv("NO_COLOR");
      const bool colourHits =
          form == Output::kHits &&
          (colour == "always" ||
           (colour == "auto" && isatty(STDOUT_FILENO) == 1 && !(noColour && *noColour) &&
            !(term && std::strcmp(term, "dumb") == 0)));
      const HitsPrinter::Format format = form == Output::kHits   ? HitsPrinter::Format::kHits
                                         : form == Output::kJson ? HitsPrinter::Format::kJson
                                                                 : HitsPrinter::Format::kCount;
      printer = std::make_unique<HitsPrinter>(
          format, colourHits, findtxt, !ignoreCase,
          [&events](const std::string& r) { events.printRecord(r); },
          [&events](const std::string& path, const std::string& reason, FailureKind kind) {
            events.printHitsFailure(path, reason, kind);
          },
          textCache);
      printer->cancel = &stopFlag;
      events.setHitsPrinter(printer.get());
    }

    // The worker takes its own copy; only -L needs the names here as well.
    if (form == Output::kWithoutMatch)
      fileList() = files;
    else
      fileList() = std::move(files);
    TMyThread::setWorkers(jobs > 0 ? jobs : std::min(usableProcessors(), TMyThread::kMaxWorkers));
    TMyThread::Create(events, true, "", u"", findtxt);
    fileList() = FileList{};
    // A signal between the collection and the start of the run must still stop it.
    if (interrupts.load() > 0) terminateRequested = true;
    TMyThread::waitForEnd();
    // The hits of the files reported last are still being listed.
    if (printer) printer->finish();
  }
  failureLog().setListener(nullptr);
  TMyThread::setTextCache(nullptr);
  // A cache that failed on the way (a full disk, a damaged file) says so once.
  if (textCache && !textCache->enabled() && !cacheOffAtStart)
    printError(tr("文本缓存已关闭：", "the text cache is off: ") + textCache->reason());

  if (int e = events.writeError()) {
    printError(tr("写入标准输出失败：", "write error on standard output: ") + errorText(e));
    return kExitInputError;
  }
  if (!events.error().empty()) {
    printError(events.error());
    return kExitInputError;
  }
  if (interrupts.load() > 0) return 128 + firstSignal.load();
  if (operandFailed) return kExitInputError;
  if (form == Output::kWithoutMatch)
    return events.listedWithoutMatch() > 0 ? kExitFound : kExitNotFound;
  return events.matches() > 0 ? kExitFound : kExitNotFound;
}

}  // namespace
}  // namespace lorvane

int main(int argc, char** argv) {
  lorvane::initLocaleFromEnvironment();
  // The user's locale for the C library's texts (strerror), but the C locale's numbers.
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  lorvane::gChinese = lorvane::chineseLocale();
  lorvane::gInterruptNotice =
      lorvane::tr("lorvane-cli: 当前文件搜索完毕后结束；再收到一次中断则立即退出\n",
                  "lorvane-cli: ending once the files in progress are searched; interrupt again "
                  "to quit at once\n");
  try {
    return lorvane::run(argc, argv);
  } catch (const lorvane::InputError& e) {
    lorvane::printError(e.message);
    return lorvane::kExitInputError;
  }
}
