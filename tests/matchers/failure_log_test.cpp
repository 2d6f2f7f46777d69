#include "matchers/failure_log.h"

#include <gtest/gtest.h>

#include <thread>

namespace lorvane {
namespace {

TEST(FailureLog, JoinsMessageReasonAndPath) {
  FailureLog log;
  log.add("处理文本失败。|", "bad thing", "/a/b.txt", FailureKind::kReadError);
  ASSERT_EQ(log.count(), 1u);
  EXPECT_EQ(log.entries()[0], "处理文本失败。|bad thing|/a/b.txt");
  EXPECT_EQ(log.entriesWithKinds()[0].kind, FailureKind::kReadError);
  log.clear();
  EXPECT_EQ(log.count(), 0u);
}

TEST(FailureLog, AppendsAndClearsFromTwoThreadsSafely) {
  FailureLog log;
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) log.add("entry " + std::to_string(i));
  });
  for (int i = 0; i < 200; ++i) {
    if (i % 50 == 0) log.clear();
    (void)log.entries();
  }
  writer.join();
  auto entries = log.entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back(), "entry 19999");
}

// A stopped run is abandoned and may finish its file while the next run goes on:
// what it writes then must not land in the next run's log.
TEST(FailureLog, AnAbandonedRunsLateEntriesAreDropped) {
  FailureLog log;
  std::vector<std::string> heard;
  log.setListener([&](const FailureEntry& entry) { heard.push_back(entry.text); });
  auto addFrom = [&](std::uint64_t run, const std::string& entry) {
    std::thread worker([&] {
      log.bindThisThread(run);
      log.add(entry);
    });
    worker.join();
  };
  const std::uint64_t first = log.beginRun();
  addFrom(first, "first|during the run|/a");
  log.endRun(first);
  addFrom(first, "first|after it was abandoned|/b");
  const std::uint64_t second = log.beginRun();
  addFrom(first, "first|during the next run|/c");
  addFrom(second, "second|its own|/d");
  log.endRun(first);  // no effect on the current run
  addFrom(second, "second|still its own|/e");
  log.add("front end|not bound to a run|/f");
  const std::vector<std::string> landed = {"first|during the run|/a", "second|its own|/d",
                                           "second|still its own|/e",
                                           "front end|not bound to a run|/f"};
  EXPECT_EQ(log.entries(), landed);
  EXPECT_EQ(heard, landed) << "the listener hears exactly the entries that land";
}

// The engine matches files on several threads and lets their entries land in list
// order: a capture holds what its own thread adds, and nothing else.
TEST(FailureLog, ACaptureHoldsOnlyItsOwnThreadsEntries) {
  FailureLog log;
  std::vector<std::string> heard;
  log.setListener([&](const FailureEntry& entry) { heard.push_back(entry.text); });
  std::vector<FailureEntry> outer, inner;
  {
    FailureLog::Capture capture(log, outer);
    log.add("held|1|/a", FailureKind::kEncrypted);
    {
      FailureLog::Capture nested(log, inner);
      log.add("held|2|/b", FailureKind::kTimedOut);
    }
    std::thread other([&] { log.add("other thread|lands|/c"); });
    other.join();
    FailureLog elsewhere;
    elsewhere.add("another log|lands|/d");
    EXPECT_EQ(elsewhere.count(), 1u);
    log.add("held|3|/e", FailureKind::kReadError);
  }
  log.add("after|lands|/f");
  // What a capture holds keeps its kind for the log it is added to later.
  EXPECT_EQ(outer, (std::vector<FailureEntry>{{"held|1|/a", FailureKind::kEncrypted},
                                              {"held|3|/e", FailureKind::kReadError}}));
  EXPECT_EQ(inner, (std::vector<FailureEntry>{{"held|2|/b", FailureKind::kTimedOut}}));
  const std::vector<std::string> landed = {"other thread|lands|/c", "after|lands|/f"};
  EXPECT_EQ(log.entries(), landed);
  EXPECT_EQ(heard, landed);
}

}  // namespace
}  // namespace lorvane
