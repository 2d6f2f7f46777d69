// Stores into the text cache on a thread of their own, so that the reader that yielded a
// document goes on to the next file while the last one is packed and written.
//
// Documents wait in a queue of bounded size (counted by the memory they hold): add waits
// while a new document would not fit, and a document larger than the whole queue is stored on
// the caller's thread once the queue is empty, so that no more than one large document
// is held at a time. The writer packs each document as it comes and writes the packed
// entries many to a transaction (a transaction costs more than packing a small
// document): when kBatchEntries or kBatchBytes are ready, when kLongestWait has passed
// since the first of them, or when asked to. drain returns once everything added before
// it is written (or dropped, if the cache turned itself off); the destructor drains.
//
// Threading: add and drain from one thread (the reader's); the writer is internal.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "cache/text_cache.h"

namespace lorvane::cache {

class StoreQueue {
 public:
  // makeFilter gives the filter kept with a document (see TextCache::store).
  using FilterMaker = std::function<std::string(const Document&)>;
  StoreQueue(TextCache& cache, FilterMaker makeFilter,
             std::size_t capacityBytes = kDefaultCapacityBytes);
  ~StoreQueue();
  StoreQueue(const StoreQueue&) = delete;
  StoreQueue& operator=(const StoreQueue&) = delete;

  void add(EntryKey key, Document document);
  void drain();
  TextCache& cache() { return cache_; }

  static constexpr std::size_t kDefaultCapacityBytes = std::size_t{32} << 20;
  static constexpr std::size_t kBatchEntries = 256;
  static constexpr std::size_t kBatchBytes = std::size_t{8} << 20;
  static constexpr std::chrono::milliseconds kLongestWait{1000};
  // Whether the calling thread is a queue's writer (an allocation failing there is no
  // fault of the document being read).
  static bool onWriterThread();

 private:
  struct Item {
    EntryKey key;
    Document document;
  };
  void run();
  std::string filterOf(const Document& document) const;

  TextCache& cache_;
  FilterMaker makeFilter_;
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> waiting_;
  using Clock = std::chrono::steady_clock;
  std::size_t heldBytes_ = 0;   // by the documents waiting and the one being packed
  std::size_t readyCount_ = 0;  // entries packed and not yet written
  bool busy_ = false;           // the writer is packing or writing
  bool flushWanted_ = false;    // drain asks for what is ready to be written now
  bool ending_ = false;
  std::thread writer_;
};

}  // namespace lorvane::cache
