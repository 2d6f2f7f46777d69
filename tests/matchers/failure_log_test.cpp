#include "matchers/failure_log.h"

#include <gtest/gtest.h>

#include <thread>

namespace lorvane {
namespace {

TEST(FailureLog, JoinsMessageReasonAndPath) {
  FailureLog log;
  log.add("处理文本失败。|", "bad thing", "/a/b.txt");
  ASSERT_EQ(log.count(), 1u);
  EXPECT_EQ(log.entries()[0], "处理文本失败。|bad thing|/a/b.txt");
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

}  // namespace
}  // namespace lorvane
