#include "core/event_channel.h"

#include <utility>

namespace lorvane {

std::shared_ptr<EventChannel> EventChannel::create(SearchEvents& events,
                                                   std::function<void()> onEndHandled) {
  return std::shared_ptr<EventChannel>(new EventChannel(events, std::move(onEndHandled)));
}

EventChannel::EventChannel(SearchEvents& events, std::function<void()> onEndHandled)
    : events_(events),
      posted_(events.delivery() == SearchEvents::Delivery::kPosted),
      onEndHandled_(std::move(onEndHandled)) {}

void EventChannel::showcollecting(std::int32_t candidates) {
  Event event;
  event.kind = Event::Kind::kCollecting;
  event.count = candidates;
  send(std::move(event));
}

void EventChannel::showfilecounts(std::int32_t filecounts) {
  Event event;
  event.kind = Event::Kind::kFileCounts;
  event.count = filecounts;
  send(std::move(event));
}

void EventChannel::showfinishes(std::int32_t finishes) {
  Event event;
  event.kind = Event::Kind::kFinishes;
  event.count = finishes;
  send(std::move(event));
}

void EventChannel::addlist(const Tfileinfo& fileinfo) {
  Event event;
  event.kind = Event::Kind::kMatch;
  event.fileinfo = fileinfo;
  send(std::move(event));
}

void EventChannel::runEnded(const std::string& error) {
  Event event;
  event.kind = Event::Kind::kEnd;
  event.error = error;
  send(std::move(event));
}

void EventChannel::abandon() {
  if (posted_) {
    // Flushes run on the front end's thread, which is this one: what is queued now
    // was delivered before the stop and is shown; the end stays queued, so that the
    // pending flush still hands it on as handled.
    if (abandoned_.load()) return;
    std::deque<Event> delivered;
    {
      std::lock_guard lock(queueMutex_);
      for (auto it = queue_.begin(); it != queue_.end();) {
        if (it->kind == Event::Kind::kEnd) {
          ++it;
          continue;
        }
        delivered.push_back(std::move(*it));
        it = queue_.erase(it);
      }
    }
    for (const Event& event : delivered) carryOut(event);
    abandoned_ = true;
    return;
  }
  abandoned_ = true;
  // A callback running on another thread finishes first; one running on this thread
  // (the front end abandons from inside a callback) goes on.
  if (callingThread_.load() != std::this_thread::get_id()) std::lock_guard wait(callMutex_);
}

void EventChannel::send(Event event) {
  if (!posted_) {
    // The end is handled even when runEnded throws: the run is over either way.
    struct EndHandled {
      EventChannel& channel;
      bool end;
      ~EndHandled() {
        if (end && channel.onEndHandled_) channel.onEndHandled_();
      }
    } endHandled{*this, event.kind == Event::Kind::kEnd};
    std::lock_guard lock(callMutex_);
    if (abandoned_.load()) return;
    callingThread_ = std::this_thread::get_id();
    struct Clear {
      std::atomic<std::thread::id>& id;
      ~Clear() { id = std::thread::id(); }
    } clear{callingThread_};
    carryOut(event);
    return;
  }
  bool post = false;
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(event));
    post = !flushPending_;
    flushPending_ = true;
  }
  if (post) events_.post([self = shared_from_this()] { self->flush(); });
}

void EventChannel::flush() {
  // What was queued when the flush began, and no more: while the workers queue
  // faster than the front end carries out, its other events still get their turn
  // between flushes.
  std::size_t budget = 0;
  {
    std::lock_guard lock(queueMutex_);
    budget = queue_.size();
  }
  for (;; --budget) {
    Event event;
    {
      std::lock_guard lock(queueMutex_);
      if (queue_.empty()) {
        flushPending_ = false;
        return;
      }
      if (budget == 0) break;  // the next flush goes on
      event = std::move(queue_.front());
      queue_.pop_front();
    }
    // Abandoning happens on this thread too, so a flush that was already pending
    // when the run was abandoned carries out nothing of it.
    if (!abandoned_.load()) carryOut(event);
    if (event.kind == Event::Kind::kEnd && onEndHandled_) onEndHandled_();
  }
  events_.post([self = shared_from_this()] { self->flush(); });
}

void EventChannel::carryOut(const Event& event) {
  switch (event.kind) {
    case Event::Kind::kCollecting:
      events_.showcollecting(event.count);
      break;
    case Event::Kind::kFileCounts:
      events_.showfilecounts(event.count);
      break;
    case Event::Kind::kFinishes:
      events_.showfinishes(event.count);
      break;
    case Event::Kind::kMatch:
      events_.addlist(event.fileinfo);
      break;
    case Event::Kind::kEnd:
      events_.runEnded(event.error);
      break;
  }
}

}  // namespace lorvane
