#include "cli/hits_printer.h"

#include <utility>

#include "hits/hit_format.h"
#include "isolation/hit_helpers.h"
#include "matchers/shared_flags.h"

namespace lorvane {
namespace {

constexpr std::size_t kBatchBytes = 16 * 1024;

}  // namespace

HitsPrinter::HitsPrinter(Format format, bool colour, std::u16string texts, bool matchCase,
                         std::function<void(const std::string&)> write, Failed failed,
                         std::shared_ptr<cache::TextCache> textCache)
    : format_(format), colour_(colour), write_(std::move(write)), failed_(std::move(failed)) {
  request_.cache = std::move(textCache);
  request_.texts = std::move(texts);
  request_.matchCase = matchCase;
  request_.allText = allTextFlag.load();
  request_.ocr = ocrFlag();
  thread_ = std::thread([this] { loop(); });
}

HitsPrinter::~HitsPrinter() {
  finish();
}

void HitsPrinter::add(Tfileinfo file) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(file));
  cv_.notify_one();
}

void HitsPrinter::finish() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    cv_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
  // The helpers that found the hits end with the listing, reaped by this program.
  endIdleHitHelpers();
}

void HitsPrinter::loop() {
  for (;;) {
    Tfileinfo file;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return closed_ || !queue_.empty(); });
      if (queue_.empty()) return;
      file = std::move(queue_.front());
      queue_.pop_front();
    }
    print(file);
  }
}

void HitsPrinter::print(const Tfileinfo& file) {
  hits::HitRequest request = request_;
  request.cancel = cancel;
  // After a stop every file the search reported is still printed: the one in progress
  // with the hits it has, the ones after it without looking for theirs.
  hits::HitResult notLookedFor;
  notLookedFor.cancelled = true;
  notLookedFor.totalExact = false;
  const bool stopped = cancel && cancel->load();
  std::string record;
  if (format_ == Format::kHits) {
    // The path at once, each hit as soon as it is known: a large file's first hits
    // do not wait for its last.
    // Written in whole lines, the first hit at once and then in batches.
    record = file.name + "\n";
    bool first = true;
    request.onHit = [&](const hits::Hit& hit) {
      record += hits::hitLine(hit, colour_);
      if (first || record.size() >= kBatchBytes) {
        write_(record);
        record.clear();
        first = false;
      }
    };
    if (stopped) {
      write_(record + "  (stopped: hits not looked for)\n");
      return;
    }
    hits::HitResult result = findHitsInHelper(file.name, request);
    record += hits::moreLine(result);
    if (!record.empty()) write_(record);
    if (!result.error.empty()) failed_(file.name, result.error, result.errorKind);
  } else if (format_ == Format::kCount) {
    hits::HitResult result = hits::findHits(file.name, request);
    if (result.error.empty()) {
      if (!result.cancelled)
        write_(file.name + ":" + std::to_string(result.total) + (result.totalExact ? "\n" : "+\n"));
    } else {
      failed_(file.name, result.error, result.errorKind);
    }
  } else {
    hits::HitResult result = stopped ? notLookedFor : findHitsInHelper(file.name, request);
    write_(hits::jsonLine({file.name, file.size, file.lastwritedate, file.createdate}, result));
    if (!result.error.empty()) failed_(file.name, result.error, result.errorKind);
  }
}

}  // namespace lorvane
