#include "core/my_thread.h"

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/file_collector.h"
#include "isolation/reader_helpers.h"
#include "matchers/excel_matcher.h"
#include "matchers/failure_log.h"
#include "matchers/office_matcher.h"
#include "matchers/pdf_matcher.h"
#include "matchers/shared_flags.h"
#include "matchers/text_matcher.h"
#include "platform/automation.h"
#include "platform/delimited_list.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"

namespace lorvane {

std::atomic<bool> terminateRequested{false};

struct TMyThread::RunState {
  std::atomic<bool> cancel{false};      // abandoned or terminated: end as soon as possible
  bool abandoned = false;               // front end's thread only
  std::atomic<bool> endHandled{false};  // runEnded has been carried out (or skipped)
  std::uint64_t logRun = 0;             // the worker's run in the failure log
};

namespace {

struct WorkerThread {
  std::thread thread;
  std::shared_ptr<TMyThread::RunState> state;
};

std::mutex gThreadMutex;
std::vector<WorkerThread> gWorkers;             // started, not yet joined
std::shared_ptr<TMyThread::RunState> gCurrent;  // the front end's run, not abandoned

bool wordOrWps(const std::string& path, const std::u16string& texts) {
  return wordAvailableFlag.load() ? findinword(path, texts) : findinwps(path, texts);
}

struct ExtensionEntry {
  const char16_t* extension;
  ContentMatcher matcher;
  // Set: the matcher runs in the worker's reader helper process, where a crash, a
  // hang or exhausted memory costs only the file, and where PDFium and the document
  // servers, which are not thread-safe, serve that worker alone.
  std::optional<ReaderKind> helper;
};

const ExtensionEntry kExtensions[] = {
    {u".DOC", wordOrWps, ReaderKind::kWordOrWps}, {u".DOCX", wordOrWps, ReaderKind::kWordOrWps},
    {u".WPS", findinwps, ReaderKind::kWps},       {u".XLS", findinexcel, ReaderKind::kExcel},
    {u".XLSX", findinexcel, ReaderKind::kExcel},  {u".PDF", findinpdf, ReaderKind::kPdf},
    {u".TXT", findintxt, std::nullopt},
};

const ExtensionEntry kTextEntry{u"", findintxt, std::nullopt};

const ExtensionEntry& entryFor(const std::string& path) {
  std::size_t slash = path.rfind(kPathSeparator);
  std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return kTextEntry;
  std::u16string ext = utf8ToUtf16(std::string_view(path).substr(dot));
  upperCaseInPlace(ext);
  for (const ExtensionEntry& e : kExtensions)
    if (ext == e.extension) return e;
  return kTextEntry;
}

// Joins the threads of the runs that are over: every run not abandoned (the front
// end starts a run only once the previous one has ended) and every abandoned one
// whose end has been carried out.
void reapLocked() {
  for (auto it = gWorkers.begin(); it != gWorkers.end();) {
    if (!it->state->abandoned || it->state->endHandled.load()) {
      if (it->thread.joinable()) it->thread.join();
      it = gWorkers.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

ContentMatcher chooseMatcher(const std::string& path) {
  return entryFor(path).matcher;
}

TMyThread::TMyThread(SearchEvents& events, std::shared_ptr<RunState> state, bool uselist,
                     const std::string& apath, const std::u16string& extnames,
                     const std::u16string& afindtxt)
    : events_(events), state_(std::move(state)), findtxt(afindtxt), Fuselist(uselist) {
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
  std::lock_guard lock(gThreadMutex);
  reapLocked();
  terminateRequested = false;
  auto state = std::make_shared<RunState>();
  auto worker =
      std::unique_ptr<TMyThread>(new TMyThread(events, state, uselist, apath, extnames, afindtxt));
  state->logRun = failureLog().beginRun();
  std::thread thread([w = std::move(worker)]() mutable {
    w->run();
    w.reset();
  });
  gWorkers.push_back({std::move(thread), state});
  gCurrent = std::move(state);
}

void TMyThread::abandon() {
  std::lock_guard lock(gThreadMutex);
  if (!gCurrent) return;
  gCurrent->abandoned = true;
  gCurrent->cancel = true;
  failureLog().endRun(gCurrent->logRun);
  gCurrent.reset();
}

bool TMyThread::allRunsEnded() {
  std::lock_guard lock(gThreadMutex);
  for (const WorkerThread& w : gWorkers)
    if (!w.state->endHandled.load()) return false;
  return true;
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
  for (WorkerThread& w : workers)
    if (w.thread.joinable()) w.thread.join();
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
  deliver([&] { events_.runEnded(error); }, true);
  failureLog().bindThisThread(0);
}

bool TMyThread::cancelled() const {
  return state_->cancel.load() || terminateRequested.load();
}

void TMyThread::deliver(const std::function<void()>& fn, bool last) {
  RunState& state = *state_;
  events_.synchronize([&] {
    // Both the abandoning and this test happen on the front end's thread, so a
    // callback that was already waiting when the run was abandoned is dropped too.
    if (!state.abandoned) fn();
    if (last) state.endHandled = true;
  });
}

void TMyThread::Execute() {
  if (!Fuselist) {
    Collector collector(criteria_, files_, [this] { return cancelled(); });
    for (const std::string& folder : splitDelimited(path, ';'))
      collector.searchfile(folder, extlist);
    if (cancelled()) return;
  }
  filecounts = static_cast<std::int32_t>(files_.size());
  showfilecounts();
  finishes = 0;
  wordAvailableFlag = true;
  automation::initializeThread();
  for (std::int32_t i = 0; i < filecounts; ++i) {
    if (cancelled()) break;
    const Tfileinfo& record = files_[static_cast<std::size_t>(i)];
    bool found = false;
    // Only regular files reach a matcher: a pipe, socket or device under a document's
    // name would block or never end; it is skipped like a file that has vanished.
    if (isRegularFile(record.name)) {
      const ExtensionEntry& entry = entryFor(record.name);
      found = entry.helper ? matchInHelper(*entry.helper, record.name, findtxt)
                           : entry.matcher(record.name, findtxt);
    }
    ++finishes;
    showfinishes();
    if (found) {
      fileinfo = record;
      addlist();
    }
    if (stopFlag.load() || cancelled()) break;
  }
}

void TMyThread::addlist() {
  deliver([this] { events_.addlist(fileinfo); });
}
void TMyThread::showfilecounts() {
  deliver([this] { events_.showfilecounts(filecounts); });
}
void TMyThread::showfinishes() {
  deliver([this] { events_.showfinishes(finishes); });
}

}  // namespace lorvane
