#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "util/clock.h"
#include "util/executor.h"
#include "util/log.h"
#include "util/serial_queue.h"
#include "util/thread_set.h"
#include "util/threads.h"
#include "util/timers.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;

// Spins (for real, briefly) until `done` holds.
template <class F>
bool eventually(F done) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::yield();
  }
  return true;
}

class Timers : public ::testing::Test {
 protected:
  void record(std::string what) {
    std::lock_guard lock(mu_);
    fired_.push_back(std::move(what));
  }
  std::vector<std::string> fired() {
    std::lock_guard lock(mu_);
    return fired_;
  }
  // Advances the fake clock and waits until the service sleeps again or has nothing pending.
  void advance(int ms) {
    clock_.advance(milliseconds(ms));
    ASSERT_TRUE(eventually([&] { return timers_.pending() == 0 || clock_.waiting() == 1; }));
  }

  FakeClock clock_;
  TimerService timers_{clock_};
  std::mutex mu_;
  std::vector<std::string> fired_;
};

TEST_F(Timers, RunInDeadlineOrderOnlyWhenTheirTimeHasCome) {
  timers_.after(milliseconds(300), [this] { record("late"); });
  timers_.after(milliseconds(100), [this] { record("early"); });
  TimerId dropped = timers_.after(milliseconds(200), [this] { record("cancelled"); });
  ASSERT_TRUE(eventually([&] { return clock_.waiting() == 1; }));
  EXPECT_TRUE(timers_.cancel(dropped));
  EXPECT_FALSE(timers_.cancel(dropped));
  advance(99);
  EXPECT_TRUE(fired().empty());
  advance(1);
  ASSERT_TRUE(eventually([&] { return fired().size() == 1; }));
  advance(200);
  ASSERT_TRUE(eventually([&] { return fired().size() == 2; }));
  EXPECT_EQ(fired(), (std::vector<std::string>{"early", "late"}));
}

TEST_F(Timers, PeriodicTimersRepeatUntilCancelledAndStopDropsWhatIsPending) {
  TimerId tick = timers_.every(milliseconds(50), [this] { record("tick"); });
  timers_.after(milliseconds(1000), [this] { record("never"); });
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(eventually([&] { return clock_.waiting() == 1; }));
    clock_.advance(milliseconds(50));
    ASSERT_TRUE(eventually([&] { return fired().size() == static_cast<size_t>(i); }));
  }
  timers_.cancel(tick);
  timers_.stop();
  EXPECT_EQ(timers_.pending(), 0u);
  EXPECT_EQ(timers_.after(milliseconds(1), [] {}), 0u);  // nothing starts after stop
  EXPECT_EQ(fired(), std::vector<std::string>(3, "tick"));
}

TEST_F(Timers, AnIdleServiceIsNoClockWaiter) {
  timers_.after(milliseconds(10), [this] { record("once"); });
  advance(10);
  ASSERT_TRUE(eventually([&] { return fired().size() == 1; }));
  ASSERT_TRUE(eventually([&] { return clock_.waiting() == 0; }));
}

TEST(ThreadGroup, JoinsFinishedThreadsAndReportsThoseThatOutliveTheLimit) {
  FakeClock clock;
  ThreadGroup group(clock);
  // The stuck thread is left running past the test's end, so what it reads is its own.
  auto release = std::make_shared<std::atomic<bool>>(false);
  std::atomic<int> ran{0};
  group.spawn("quick", [&] { ++ran; });
  group.spawn("stuck", [release] {
    while (!*release) std::this_thread::yield();
  });
  ASSERT_TRUE(eventually([&] { return ran == 1 && group.running() == 1; }));
  std::thread join([&] { EXPECT_FALSE(group.join_all(milliseconds(100))); });
  ASSERT_TRUE(eventually([&] { return clock.waiting() == 1; }));
  clock.advance(milliseconds(100));
  join.join();
  *release = true;                      // the left-over thread ends on its own
  group.spawn("late", [&] { ++ran; });  // nothing starts once joined
  EXPECT_EQ(ran, 1);
}

// A real clock that counts the wakes it gets after its owner has let it go.
class RetiringClock final : public Clock {
 public:
  SteadyTime now() const override { return real_.now(); }
  WallTime wall_now() const override { return real_.wall_now(); }
  bool wait_until(SteadyTime deadline, const std::function<bool()>& woken) override {
    return real_.wait_until(deadline, woken);
  }
  void wake_all() override {
    if (retired) ++late_wakes;
    real_.wake_all();
  }
  std::atomic<bool> retired{false};
  std::atomic<int> late_wakes{0};

 private:
  RealClock real_;
};

TEST(ThreadGroup, AGroupEndedOnItsOwnThreadNoLongerTouchesItsClock) {
  RetiringClock clock;
  auto group = std::make_unique<ThreadGroup>(clock);
  std::promise<void> go;
  std::shared_future<void> started = go.get_future().share();
  // The body's captures go when its thread has finished with the group's bookkeeping.
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> watch = alive;
  group->spawn("owner", [&group, &clock, started, alive = std::move(alive)] {
    started.wait();
    group.reset();         // the owner goes away on the group's own thread
    clock.retired = true;  // and the clock with it
  });
  go.set_value();
  ASSERT_TRUE(eventually([&] { return clock.retired && watch.expired(); }));
  EXPECT_EQ(clock.late_wakes, 0);
}

TEST(SerialQueue, RunsJobsInOrderAndWaitsUntilIdle) {
  std::vector<int> order;
  {
    SerialQueue queue("test queue");
    for (int i = 0; i < 50; ++i) queue.post([&order, i] { order.push_back(i); });
    queue.wait_idle();
    EXPECT_EQ(order.size(), 50u);
    queue.post([&order] { order.push_back(50); });
  }  // the destructor runs what is queued
  for (int i = 0; i <= 50; ++i) EXPECT_EQ(order[i], i);
}

bool logged(const LogRing& ring, const std::string& line) {
  for (const std::string& l : ring.snapshot()) {
    if (l.find(line) != std::string::npos) return true;
  }
  return false;
}

// A job or thread body that throws is logged; the process lives on, the thread's owner still
// sees it end, and a thread that runs jobs for others goes on with the next one.
TEST(ThreadEntryPoints, AnExceptionIsLoggedAndEndsNeitherTheProgramNorTheRunner) {
  LogRing ring;
  auto boom = [](const char* what) { return [what] { throw std::runtime_error(what); }; };
  std::atomic<int> after{0};

  std::thread named = start_named_thread("named", boom("named boom"));
  named.join();
  EXPECT_TRUE(logged(ring, "thread named failed: named boom"));

  FakeClock clock;
  ThreadGroup group(clock);
  group.spawn("grouped", boom("grouped boom"));
  EXPECT_TRUE(group.join_all(std::chrono::hours(1)));  // the thrower counts as ended
  EXPECT_TRUE(logged(ring, "thread grouped failed: grouped boom"));

  ThreadSet set;
  set.spawn(boom("set boom"));
  set.join_all();
  EXPECT_TRUE(logged(ring, "set boom"));
  EXPECT_EQ(set.running(), 0);

  {
    Executor executor(1);
    executor.post(boom("task boom"));
    executor.post([&] { ++after; });
  }
  {
    SerialQueue queue("queue");
    queue.post(boom("queue boom"));
    queue.post([&] { ++after; });
    queue.wait_idle();
  }
  {
    TimerService timers(clock);
    timers.after(milliseconds(10), [] { throw 42; });
    timers.after(milliseconds(20), [&] { ++after; });
    ASSERT_TRUE(eventually([&] { return clock.waiting() == 1; }));
    clock.advance(milliseconds(10));
    ASSERT_TRUE(eventually([&] { return timers.pending() == 1 && clock.waiting() == 1; }));
    clock.advance(milliseconds(10));
    ASSERT_TRUE(eventually([&] { return after == 3; }));
  }
  EXPECT_EQ(after, 3);
  for (const char* line : {"task boom", "queue failed: queue boom", "timer failed: unknown"}) {
    EXPECT_TRUE(logged(ring, line)) << line;
  }
}

}  // namespace
}  // namespace morvane
