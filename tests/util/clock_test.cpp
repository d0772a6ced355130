/*
 * Checks FakeClock by blocking a second thread on it and moving its time by hand.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "util/clock.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;

TEST(FakeClock, SleeperWakesOnlyWhenTimePassesItsDeadline) {
  FakeClock clock;
  std::atomic<bool> done{false};
  std::thread sleeper([&] {
    clock.sleep_for(10s);
    done = true;
  });
  // The sleeper must be waiting before time moves. If it started after the 9s step, its deadline
  // would be 19s, the last step would reach 10s and join() would hang.
  clock.await_waiters(1);
  clock.advance(9s);
  EXPECT_FALSE(done.load());
  EXPECT_EQ(clock.waiting(), 1);
  clock.advance(1s);
  sleeper.join();
  EXPECT_TRUE(done.load());
}

TEST(FakeClock, WakeAllEndsAWaitEarly) {
  FakeClock clock;
  std::atomic<bool> stop{false};
  bool woken = false;
  std::thread waiter([&] { woken = clock.wait_for(60s, [&] { return stop.load(); }); });
  clock.await_waiters(1);
  // Set before wake_all, so the woken thread finds its condition true.
  stop = true;
  clock.wake_all();
  waiter.join();
  EXPECT_TRUE(woken);
}

TEST(FakeClock, WallTimeMovesWithAdvance) {
  FakeClock clock;
  int64_t before = clock.unix_seconds();
  clock.advance(86400s);
  EXPECT_EQ(clock.unix_seconds(), before + 86400);
}

}  // namespace
}  // namespace morvane
