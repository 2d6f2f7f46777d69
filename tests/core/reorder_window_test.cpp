#include "core/reorder_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

namespace lorvane {
namespace {

// Items finished by several threads in a shuffled order come out in number order,
// each once, never two at a time.
TEST(ReorderWindow, CarriesOutInNumberOrderWhateverOrderItemsFinishIn) {
  constexpr std::size_t kItems = 20000;
  std::vector<std::size_t> order(kItems);
  std::iota(order.begin(), order.end(), 0);
  // Shuffled within blocks smaller than the capacity: no thread waits for room forever.
  std::mt19937 rng(7);
  for (std::size_t b = 0; b < kItems; b += 50)
    std::shuffle(order.begin() + b, order.begin() + std::min(b + 50, kItems), rng);

  ReorderWindow<std::size_t> window(64);
  std::vector<std::size_t> carried;
  std::atomic<int> inside{0};
  bool overlapped = false;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (;;) {
      std::size_t k = next.fetch_add(1);
      if (k >= kItems) return;
      std::size_t number = order[k];
      ASSERT_TRUE(window.waitForRoom(number, [] { return false; }));
      window.publish(number, number * 3, [&](std::size_t n, std::size_t& item) {
        if (inside.fetch_add(1) != 0) overlapped = true;
        EXPECT_EQ(item, n * 3);
        carried.push_back(n);
        inside.fetch_sub(1);
        return true;
      });
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(work);
  for (auto& t : threads) t.join();
  EXPECT_FALSE(overlapped);
  std::vector<std::size_t> expected(kItems);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(carried, expected);
}

// One slow item holds the rest back, and the window holds no more than its capacity:
// the item beyond waits for room, or gives up when told to stop.
TEST(ReorderWindow, HoldsAtMostItsCapacityBehindASlowItem) {
  ReorderWindow<int> window(4);
  std::vector<std::size_t> carried;
  auto record = [&](std::size_t n, int&) {
    carried.push_back(n);
    return true;
  };
  for (std::size_t n = 1; n < 4; ++n) {
    ASSERT_TRUE(window.waitForRoom(n, [] { return false; }));
    window.publish(n, 0, record);
  }
  EXPECT_TRUE(carried.empty()) << "item 0 is not there yet";
  int asked = 0;
  EXPECT_FALSE(window.waitForRoom(4, [&] { return ++asked > 0; }));
  EXPECT_EQ(asked, 1) << "no room: the stop is asked";
  window.publish(0, 0, record);
  EXPECT_EQ(carried, (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_TRUE(window.waitForRoom(7, [] { return true; })) << "room again";
  EXPECT_EQ(window.carriedOut(), 4u);
}

// A carry-out that answers false ends the window: what is waiting and what comes
// later is dropped, and waiters give up.
TEST(ReorderWindow, EndingDropsEverythingAfter) {
  ReorderWindow<int> window(8);
  std::vector<std::size_t> carried;
  auto upToTwo = [&](std::size_t n, int&) {
    carried.push_back(n);
    return n < 2;
  };
  window.publish(3, 0, upToTwo);
  window.publish(1, 0, upToTwo);
  window.publish(2, 0, upToTwo);
  window.publish(0, 0, upToTwo);
  window.publish(4, 0, upToTwo);
  EXPECT_EQ(carried, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_TRUE(window.ended());
  EXPECT_FALSE(window.waitForRoom(5, [] { return false; }));
}

// A carry-out that throws ends the window and the exception reaches the publisher.
TEST(ReorderWindow, AThrowingCarryOutEndsTheWindow) {
  ReorderWindow<int> window(8);
  EXPECT_THROW(
      window.publish(0, 0, [](std::size_t, int&) -> bool { throw std::runtime_error("x"); }),
      std::runtime_error);
  EXPECT_TRUE(window.ended());
  bool called = false;
  window.publish(1, 0, [&](std::size_t, int&) { return called = true; });
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace lorvane
