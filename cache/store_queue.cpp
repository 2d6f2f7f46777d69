#include "cache/store_queue.h"

#include <pthread.h>

#include <new>
#include <utility>
#include <vector>

namespace lorvane::cache {
namespace {

thread_local bool tWriter = false;

// What a document holds in memory while it waits (room it never wrote to is no memory).
std::size_t heldBy(const Document& d) {
  std::size_t bytes = d.text.size() * sizeof(char16_t) + d.units.size() * sizeof(UnitSpan);
  for (const std::u16string& label : d.labels) bytes += label.size() * sizeof(char16_t);
  return bytes;
}

}  // namespace

StoreQueue::StoreQueue(TextCache& cache, FilterMaker makeFilter, std::size_t capacityBytes)
    : cache_(cache), makeFilter_(std::move(makeFilter)), capacity_(capacityBytes) {
  writer_ = std::thread([this] { run(); });
}

StoreQueue::~StoreQueue() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  writer_.join();
}

bool StoreQueue::onWriterThread() {
  return tWriter;
}

std::string StoreQueue::filterOf(const Document& document) const {
  return makeFilter_ ? makeFilter_(document) : std::string();
}

void StoreQueue::add(EntryKey key, Document document) {
  const std::size_t bytes = heldBy(document);
  std::unique_lock lock(mutex_);
  if (bytes > capacity_) {
    // Too large to wait beside others: stored here, with nothing else held.
    changed_.wait(lock, [this] { return waiting_.empty() && !busy_; });
    lock.unlock();
    cache_.store(key, document, filterOf(document));
    return;
  }
  changed_.wait(lock, [this, bytes] { return heldBytes_ + bytes <= capacity_; });
  heldBytes_ += bytes;
  waiting_.push_back({std::move(key), std::move(document)});
  lock.unlock();
  changed_.notify_all();
}

void StoreQueue::drain() {
  std::unique_lock lock(mutex_);
  flushWanted_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return waiting_.empty() && readyCount_ == 0 && !busy_; });
}

void StoreQueue::run() {
  tWriter = true;
  ::pthread_setname_np(::pthread_self(), "cache writer");  // as ps and perf show it
  std::vector<PackedEntry> ready;                          // packed, not yet written
  std::size_t readyBytes = 0;
  Clock::time_point firstReady{};
  std::unique_lock lock(mutex_);
  for (;;) {
    const bool flush = flushWanted_ || ending_;
    const Clock::time_point writeDue = firstReady + kLongestWait;
    if (!ready.empty() && (ready.size() >= kBatchEntries || readyBytes >= kBatchBytes ||
                           (flush && waiting_.empty()) || Clock::now() >= writeDue)) {
      // Many entries in one transaction: one commit, the write lock taken once.
      busy_ = true;
      lock.unlock();
      try {
        cache_.write(ready);
      } catch (const std::bad_alloc&) {
        // Not kept: the files are read again next time.
      }
      ready.clear();
      readyBytes = 0;
      lock.lock();
      busy_ = false;
      readyCount_ = 0;
      changed_.notify_all();
      continue;
    }
    if (!waiting_.empty()) {
      // Packed at once, beside the reading; written with others.
      Item item = std::move(waiting_.front());
      waiting_.pop_front();
      const std::size_t bytes = heldBy(item.document);
      busy_ = true;
      lock.unlock();
      try {
        std::optional<PackedEntry> entry =
            TextCache::pack(item.key, item.document, filterOf(item.document));
        item.document = {};
        if (entry) {
          if (ready.empty()) firstReady = Clock::now();
          readyBytes += entry->packed.size() + entry->filter.size();
          ready.push_back(std::move(*entry));
        }
      } catch (const std::bad_alloc&) {
      }
      lock.lock();
      busy_ = false;
      heldBytes_ -= bytes;
      readyCount_ = ready.size();
      changed_.notify_all();
      continue;
    }
    if (ready.empty() && flush) {
      flushWanted_ = false;
      changed_.notify_all();
      if (ending_) return;
      continue;
    }
    if (ready.empty())
      changed_.wait(lock);
    else
      changed_.wait_until(lock, writeDue);
  }
}

}  // namespace lorvane::cache
