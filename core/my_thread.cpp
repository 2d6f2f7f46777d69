#include "core/my_thread.h"

#include <exception>
#include <memory>
#include <mutex>

#include "core/file_collector.h"
#include "matchers/excel_matcher.h"
#include "matchers/ofd_matcher.h"
#include "matchers/office_matcher.h"
#include "matchers/opendocument_matcher.h"
#include "matchers/pdf_matcher.h"
#include "matchers/rtf_matcher.h"
#include "matchers/shared_flags.h"
#include "matchers/slides_matcher.h"
#include "matchers/text_matcher.h"
#include "platform/automation.h"
#include "platform/delimited_list.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"

namespace lorvane {

std::atomic<bool> terminateRequested{false};

namespace {

std::mutex gThreadMutex;
std::thread gThread;

bool wordOrWps(const std::string& path, const std::u16string& texts) {
  return wordAvailableFlag.load() ? findinword(path, texts) : findinwps(path, texts);
}

struct ExtensionEntry {
  const char16_t* extension;
  ContentMatcher matcher;
};

const ExtensionEntry kExtensions[] = {
    {u".DOC", wordOrWps},       {u".DOCX", wordOrWps}, {u".WPS", findinwps},
    {u".XLS", findinexcel},     {u".XLSX", findinexcel}, {u".PDF", findinpdf},
    {u".TXT", findintxt},
    // Further kinds, reached through a custom extension (or a result list).
    {u".PPTX", findinslides},
    {u".PPSX", findinslides},
    {u".POTX", findinslides},
    {u".PPT", findinslides},
    {u".PPS", findinslides},
    {u".DPS", findinslides},
    {u".ODT", findinopendocument},
    {u".ODP", findinopendocument},
    {u".OTT", findinopendocument},
    {u".OTP", findinopendocument},
    {u".FODT", findinopendocument},
    {u".FODP", findinopendocument},
    {u".ODS", findinods},
    {u".OTS", findinods},
    {u".FODS", findinods},
    {u".ET", findinexcel},
    {u".ETT", findinexcel},
    {u".RTF", findinrtf},
    {u".OFD", findinofd},
};

}  // namespace

ContentMatcher chooseMatcher(const std::string& path) {
  std::size_t slash = path.rfind(kPathSeparator);
  std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return findintxt;
  std::u16string ext = utf8ToUtf16(std::string_view(path).substr(dot));
  upperCaseInPlace(ext);
  for (const ExtensionEntry& e : kExtensions)
    if (ext == e.extension) return e.matcher;
  return findintxt;
}

TMyThread::TMyThread(SearchEvents& events, bool uselist, const std::string& apath,
                     const std::u16string& extnames, const std::u16string& afindtxt)
    : events_(events), findtxt(afindtxt), Fuselist(uselist) {
  if (!uselist) {
    path = apath;
    extlist = splitDelimited(extnames, u',');
  }
}

void TMyThread::Create(SearchEvents& events, bool uselist, const std::string& apath,
                       const std::u16string& extnames, const std::u16string& afindtxt) {
  std::lock_guard lock(gThreadMutex);
  if (gThread.joinable()) gThread.join();  // the previous run has ended; reap its thread
  terminateRequested = false;
  auto worker = std::unique_ptr<TMyThread>(new TMyThread(events, uselist, apath, extnames, afindtxt));
  gThread = std::thread([w = std::move(worker)]() mutable {
    std::string error;
    try {
      w->Execute();
    } catch (const std::exception& e) {
      error = e.what();
      if (error.empty()) error = "搜索因错误而中止";
    } catch (...) {
      error = "搜索因未知错误而中止";
    }
    SearchEvents& events = w->events_;
    events.synchronize([&] { events.runEnded(error); });
    w.reset();
  });
}

void TMyThread::terminateAndWait() {
  terminateRequested = true;
  stopFlag = true;
  waitForEnd();
}

void TMyThread::waitForEnd() {
  std::lock_guard lock(gThreadMutex);
  if (gThread.joinable()) gThread.join();
}

void TMyThread::Execute() {
  FileList& files = fileList();
  if (!Fuselist) {
    for (const std::string& folder : splitDelimited(path, ';'))
      searchfile(folder, extlist, files, &terminateRequested);
  }
  filecounts = static_cast<std::int32_t>(files.size());
  showfilecounts();
  finishes = 0;
  wordAvailableFlag = true;
  automation::initializeThread();
  for (std::int32_t i = 0; i < filecounts; ++i) {
    Tfileinfo record = files[static_cast<std::size_t>(i)];
    bool found = false;
    // Only regular files reach a matcher: a pipe, socket or device under a document's
    // name would block or never end; it is skipped like a file that has vanished.
    if (isRegularFile(record.name)) found = chooseMatcher(record.name)(record.name, findtxt);
    ++finishes;
    showfinishes();
    if (found) {
      fileinfo = record;
      addlist();
    }
    if (stopFlag.load() || terminateRequested.load()) break;
  }
}

void TMyThread::addlist() {
  events_.synchronize([this] { events_.addlist(fileinfo); });
}
void TMyThread::showfilecounts() {
  events_.synchronize([this] { events_.showfilecounts(filecounts); });
}
void TMyThread::showfinishes() {
  events_.synchronize([this] { events_.showfinishes(finishes); });
}

}  // namespace lorvane
