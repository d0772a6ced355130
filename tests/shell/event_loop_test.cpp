// The event loop: posted jobs run on the loop's thread in order; the first exit request ends it.
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "app/event_loop.h"

namespace morvane {
namespace {

TEST(EventLoop, RunsJobsInOrderOnItsThreadUntilTheFirstExitRequest) {
  EventLoop loop;
  std::vector<int> ran;
  std::vector<std::thread::id> threads;
  for (int i = 0; i < 3; ++i) {
    loop.post([&, i] {
      ran.push_back(i);
      threads.push_back(std::this_thread::get_id());
    });
  }
  loop.post([&] {
    loop.request_exit(7);
    loop.request_exit(0);  // too late: the first request counts
  });
  auto dropped = std::make_shared<int>(0);
  loop.post([&ran, dropped] { ran.push_back(99); });  // queued behind the exit: never runs
  std::vector<RunEvent> events;
  EXPECT_EQ(loop.run([&](RunEvent e) { events.push_back(e); }), 7);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(threads, std::vector<std::thread::id>(3, std::this_thread::get_id()));
  EXPECT_EQ(events, (std::vector<RunEvent>{RunEvent::ExitRequested, RunEvent::Exit}));
  EXPECT_EQ(dropped.use_count(), 1);          // the dropped job let go of what it held
  loop.post([&ran] { ran.push_back(100); });  // after the end: dropped
  EXPECT_EQ(ran.size(), 3u);
}

TEST(EventLoop, AnExitRequestedFromAnotherThreadEndsAWaitingLoop) {
  EventLoop loop;
  std::future<int> ended =
      std::async(std::launch::async, [&] { return loop.run([](RunEvent) {}); });
  std::thread([&loop] { loop.request_exit(0); }).join();
  ASSERT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(ended.get(), 0);
}

}  // namespace
}  // namespace morvane
