// The callbacks of one run on their way to its front end, delivered as the front
// end asks (see SearchEvents::Delivery), and the front end's means to stop hearing
// from a run it has abandoned.
//
// Threading: the engine calls the callbacks one at a time (from any of the run's
// threads). abandon() is the front end's: on its own thread for posted delivery; on
// any thread, a callback in progress included, for delivery on the worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/search_events.h"

namespace lorvane {

class EventChannel : public std::enable_shared_from_this<EventChannel> {
 public:
  // onEndHandled runs once runEnded has been carried out, or dropped after an
  // abandon: on the delivering thread, or on the front end's thread for posted
  // delivery.
  static std::shared_ptr<EventChannel> create(SearchEvents& events,
                                              std::function<void()> onEndHandled);

  void showcollecting(std::int32_t candidates);
  void showfilecounts(std::int32_t filecounts);
  void showfinishes(std::int32_t finishes);
  void addlist(const Tfileinfo& fileinfo);
  // The last callback of the run.
  void runEnded(const std::string& error);

  // From now on no callback of the run is carried out, runEnded included (the end is
  // still handled). With posted delivery, what the run had queued before is carried
  // out first (except its end), so that a stop keeps every row delivered before it.
  // With delivery on the worker thread, a callback in progress on another thread is
  // waited for.
  void abandon();
  bool abandoned() const { return abandoned_.load(); }

 private:
  struct Event {
    enum class Kind { kCollecting, kFileCounts, kFinishes, kMatch, kEnd } kind = Kind::kFinishes;
    std::int32_t count = 0;
    Tfileinfo fileinfo;
    std::string error;
  };

  EventChannel(SearchEvents& events, std::function<void()> onEndHandled);
  void send(Event event);
  void carryOut(const Event& event);
  // Posted delivery, on the front end's thread: carries out the queued callbacks one
  // by one, at most as many as were queued when it began (then it posts the next
  // flush). A callback that runs a nested event loop may see a nested flush, which
  // goes on with the next callbacks in order.
  void flush();

  SearchEvents& events_;
  const bool posted_;
  std::function<void()> onEndHandled_;
  std::atomic<bool> abandoned_{false};

  // Delivery on the worker thread: held while a callback runs.
  std::mutex callMutex_;
  std::atomic<std::thread::id> callingThread_{};

  // Posted delivery: what waits for the next flush.
  std::mutex queueMutex_;
  std::deque<Event> queue_;
  bool flushPending_ = false;
};

}  // namespace lorvane
