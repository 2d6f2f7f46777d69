// How a worker reaches its front end (the window or the command line): three
// callbacks and the end of the run. The worker calls synchronize() with each of
// them; the front end runs the function on its own thread and returns only when it
// has run, so the worker's fields stay still while the front end reads them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/search_criteria.h"

namespace lorvane {

class SearchEvents {
 public:
  virtual ~SearchEvents() = default;

  // Runs fn on the front end's thread and returns once it has finished.
  virtual void synchronize(const std::function<void()>& fn) = 0;

  // The display side of the callbacks, always called from inside synchronize().
  virtual void showfilecounts(std::int32_t filecounts) = 0;
  virtual void showfinishes(std::int32_t finishes) = 0;
  virtual void addlist(const Tfileinfo& fileinfo) = 0;
  // The run is over (finished, stopped or failed). error is empty unless an error
  // ended the run early (a folder that vanished, an invalid mask, ...).
  virtual void runEnded(const std::string& error) = 0;
};

}  // namespace lorvane
