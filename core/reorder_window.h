// A bounded reorder window: items numbered 0, 1, 2, ... are finished by several
// threads in any order and carried out strictly in number order, one at a time.
//
// A thread that finishes the next item in order carries it out itself, with every
// later item that is ready by then; no thread is handed the work and no thread waits
// for another to carry out its item. The window holds at most capacity items that
// are finished but not yet carried out: a thread that would finish an item beyond
// waits for room first, so one slow item cannot make the window grow without bound.
//
// Threading: every member may be called from any thread; the carry-out function runs
// without the window's lock held, never on two threads at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace lorvane {

template <typename Item>
class ReorderWindow {
 public:
  explicit ReorderWindow(std::size_t capacity) : slots_(capacity > 0 ? capacity : 1) {}

  // Waits until item number may be published (it is fewer than capacity places
  // after the next item to carry out), asking stop() every pollInterval. True once
  // there is room; false when stop() answered true first or carrying out has ended.
  template <typename Stop>
  bool waitForRoom(std::size_t number, Stop&& stop,
                   std::chrono::milliseconds pollInterval = std::chrono::milliseconds(20)) {
    std::unique_lock lock(mutex_);
    while (number >= next_ + slots_.size()) {
      if (ended_ || stop()) return false;
      room_.wait_for(lock, pollInterval);
    }
    return !ended_;
  }

  // Stores the finished item number (which must have room), then carries out every
  // item that is ready in order, unless another thread is carrying out already (it
  // then carries out this one too). carryOut(number, item) returns false to end
  // carrying out for good: the items after it are dropped as they come.
  template <typename CarryOut>
  void publish(std::size_t number, Item item, CarryOut&& carryOut) {
    std::unique_lock lock(mutex_);
    if (ended_) return;
    slots_[number % slots_.size()] = std::move(item);
    if (carrying_) return;
    carrying_ = true;
    while (!ended_) {
      std::optional<Item>& slot = slots_[next_ % slots_.size()];
      if (!slot) break;
      Item ready = std::move(*slot);
      slot.reset();
      const std::size_t readyNumber = next_;
      lock.unlock();
      bool goOn = false;
      try {
        goOn = carryOut(readyNumber, ready);
      } catch (...) {
        lock.lock();
        endLocked();
        throw;
      }
      lock.lock();
      ++next_;
      room_.notify_all();
      if (!goOn) endLocked();
    }
    carrying_ = false;
  }

  // Ends carrying out for good (what is waiting is dropped) and wakes every waiter.
  void end() {
    std::lock_guard lock(mutex_);
    endLocked();
  }
  bool ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  // The number of items carried out so far.
  std::size_t carriedOut() const {
    std::lock_guard lock(mutex_);
    return next_;
  }

 private:
  void endLocked() {
    ended_ = true;
    carrying_ = false;
    for (auto& s : slots_) s.reset();
    room_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::vector<std::optional<Item>> slots_;  // item n at n % capacity
  std::size_t next_ = 0;                    // the next item to carry out
  bool carrying_ = false;                   // a thread is carrying out items
  bool ended_ = false;
};

}  // namespace lorvane
