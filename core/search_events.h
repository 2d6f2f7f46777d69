// How a search run reaches its front end (the window or the command line): three
// callbacks and the end of the run, always one at a time and in the order one
// worker matching the files one after the other would give them.
//
// Two ways of delivery, chosen by the front end:
// - kOnWorkerThread (a front end without an event loop: the command line, tests):
//   each callback is called on the matching thread whose file's turn it is, at once;
//   the engine never runs two callbacks at the same time.
// - kPosted (the window): the engine queues the callbacks and calls post() when the
//   queue has something and no posted flush is pending; the front end runs the flush
//   on its own thread soon after, which carries out everything queued so far. No
//   matching thread ever waits for the front end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/search_criteria.h"

namespace lorvane {

class SearchEvents {
 public:
  enum class Delivery { kOnWorkerThread, kPosted };

  virtual ~SearchEvents() = default;

  virtual Delivery delivery() const { return Delivery::kOnWorkerThread; }
  // kPosted only: runs flush on the front end's thread later; must not wait for it.
  // Called from any thread.
  virtual void post(std::function<void()> flush) { flush(); }

  // While the folders are walked: the candidates counted so far (a few times a
  // second at most). showfilecounts follows with the final count.
  virtual void showcollecting(std::int32_t candidates) { (void)candidates; }
  virtual void showfilecounts(std::int32_t filecounts) = 0;
  virtual void showfinishes(std::int32_t finishes) = 0;
  virtual void addlist(const Tfileinfo& fileinfo) = 0;
  // The run is over (finished, stopped or failed): the last callback of a run. error
  // is empty unless an error ended the run early (a folder that vanished, an invalid
  // mask, ...).
  virtual void runEnded(const std::string& error) = 0;
};

}  // namespace lorvane
