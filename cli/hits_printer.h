// The hits of each matching file for "-o hits" and "-o json", listed on a thread of
// their own: the search hands over each matching file and goes on at once, so its file
// list arrives as fast as with "-o paths"; the files are printed in the order they
// were reported, each with its hits. The hits come from the reader helpers
// (isolation/hit_helpers.h), plain text from this process.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/search_criteria.h"
#include "hits/hit_finder.h"

namespace lorvane {

class HitsPrinter {
 public:
  // kCount: each file's path, ":" and its number of hits ("+" after it when
  // counting stopped at the limit).
  enum class Format { kHits, kJson, kCount };
  // A file whose hits could not be listed: its path, the reason and its kind.
  using Failed =
      std::function<void(const std::string& path, const std::string& reason, FailureKind kind)>;
  // write prints one record whole; failed reports a file whose hits could not be listed.
  // textCache, when given, answers for the files the search read into it.
  HitsPrinter(Format format, bool colour, std::u16string texts, bool matchCase,
              std::function<void(const std::string&)> write, Failed failed,
              std::shared_ptr<cache::TextCache> textCache = {});
  ~HitsPrinter();  // finish()

  // A file the search has reported; printed after the ones before it.
  void add(Tfileinfo file);
  // Prints what is still queued and ends the thread. Once cancel is set, the file in
  // progress ends early and each one after it is printed without its hits, both
  // saying that they were stopped.
  void finish();

  // Set to end the listing early (Ctrl-C).
  std::atomic<bool>* cancel = nullptr;

 private:
  void loop();
  void print(const Tfileinfo& file);

  Format format_;
  bool colour_;
  hits::HitRequest request_;
  std::function<void(const std::string&)> write_;
  Failed failed_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Tfileinfo> queue_;
  bool closed_ = false;
  std::thread thread_;
};

}  // namespace lorvane
