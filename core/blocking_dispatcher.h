// A SearchEvents base for front ends without an event loop of their own (the
// command line, tests): the worker hands each callback to the thread that runs
// run(), and waits until it has been carried out there.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "core/search_events.h"

namespace lorvane {

class BlockingDispatcher : public SearchEvents {
 public:
  void synchronize(const std::function<void()>& fn) override {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return pending_ == nullptr; });
    pending_ = &fn;
    cv_.notify_all();
    cv_.wait(lock, [&] { return pending_ != &fn; });
  }

  // Carries out callbacks until done() answers true (it is asked first and after each
  // callback) or timeout has passed; false on timeout. For a front end that has
  // abandoned a run and still serves its worker until it has ended.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    while (!done()) {
      if (!cv_.wait_until(lock, deadline, [&] { return pending_ != nullptr; })) return done();
      const std::function<void()>* fn = pending_;
      lock.unlock();
      (*fn)();
      lock.lock();
      pending_ = nullptr;
      cv_.notify_all();
    }
    return true;
  }

  // Carries out the worker's callbacks on this thread until the run has ended.
  void run() {
    std::unique_lock lock(mutex_);
    ended_ = false;
    while (!ended_) {
      cv_.wait(lock, [&] { return pending_ != nullptr; });
      const std::function<void()>* fn = pending_;
      lock.unlock();
      (*fn)();
      lock.lock();
      pending_ = nullptr;
      cv_.notify_all();
    }
  }

 protected:
  // Called by runEnded() implementations (inside the callback) to end run().
  void markEnded() { ended_ = true; }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  const std::function<void()>* pending_ = nullptr;
  bool ended_ = false;
};

}  // namespace lorvane
