// The orderly quit: what it stops, how long it waits, and the exit it asks for.
#include <future>

#include "app/event_loop.h"
#include "app/quit.h"
#include "shell/harness.h"

namespace morvane::test {
namespace {

class Quit : public ShellTest {
 protected:
  // Fakes of the two entry points: each records its call; stopping a recording dictation moves
  // it to Processing (or straight to Idle), stopping a meeting ends its recording at once.
  QuitCalls fakes(DictationPhase after_stop = DictationPhase::Processing) {
    return {[this](const AppHandle&) {
              record("stop_meeting");
              state().meetings.meeting_recording.set(std::nullopt);
            },
            [this, after_stop](const AppHandle&) {
              record("stop_dictation");
              set_phase(after_stop);
            }};
  }
  void record(std::string call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }
  void start_meeting() {
    state().meetings.meeting_recording.set(ActiveRecording({"m1", clock_.now()}, {}));
  }

  std::mutex mu_;
  std::vector<std::string> calls_;
};

TEST_F(Quit, WithNothingRunningReturnsAtOnceWithoutALogLine) {
  wait_for_idle_before_quit(app_, fakes());  // before the state exists nothing can run
  start_state();
  wait_for_idle_before_quit(app_, fakes());
  EXPECT_TRUE(clock_.waits().empty());
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(log_texts().empty());
}

TEST_F(Quit, StopsTheMeetingFirstThenARecordingDictationAndPausesOnce) {
  struct Case {
    DictationPhase phase;
    bool meeting;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {DictationPhase::Recording, false, {"stop_dictation"}},
      {DictationPhase::Idle, true, {"stop_meeting"}},
      {DictationPhase::Recording, true, {"stop_meeting", "stop_dictation"}},
  };
  start_state();
  size_t waits = 0;
  for (const Case& c : cases) {
    calls_.clear();
    set_phase(c.phase);
    if (c.meeting) start_meeting();
    std::thread quit([&] { wait_for_idle_before_quit(app_, fakes(DictationPhase::Idle)); });
    // Everything stopped at once: no 200 ms poll, only the closing pause.
    clock_.await_wait(++waits);
    EXPECT_EQ(clock_.waits().back(), 500ms);
    clock_.advance(500ms);
    quit.join();
    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(clock_.waits().size(), waits);
  }
  EXPECT_EQ(log_texts(), std::vector<std::string>(3, std::string(kQuitWaitingLog)));
}

TEST_F(Quit, DuringARecordingDictationWaitsForIdleAndHalfASecondThenExitsWithZero) {
  start_state();
  EventLoop loop;
  set_program_loop(*app_, &loop);
  std::future<int> ended =
      std::async(std::launch::async, [&] { return loop.run([](RunEvent) {}); });
  set_phase(DictationPhase::Recording);
  std::thread quit([&] { quit_app(app_, fakes()); });

  clock_.await_wait(1);
  EXPECT_EQ(calls(), std::vector<std::string>{"stop_dictation"});
  EXPECT_EQ(log_texts(), std::vector<std::string>{std::string(kQuitWaitingLog)});
  clock_.advance(200ms);  // still processing
  clock_.await_wait(2);
  set_phase(DictationPhase::Idle);  // the text was delivered
  clock_.advance(200ms);
  clock_.await_wait(3);
  EXPECT_EQ(clock_.waits(), (std::vector<Millis>{200ms, 200ms, 500ms}));
  EXPECT_EQ(ended.wait_for(20ms), std::future_status::timeout);
  clock_.advance(500ms);
  ASSERT_EQ(ended.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(ended.get(), 0);
  quit.join();
  set_program_loop(*app_, nullptr);
}

TEST_F(Quit, LeavesAProcessingDictationAloneAndGivesUpAfterAMinute) {
  start_state();
  set_phase(DictationPhase::Processing);
  std::thread quit([&] { wait_for_idle_before_quit(app_, fakes()); });
  for (size_t i = 1; i <= 300; ++i) {
    clock_.await_wait(i);
    clock_.advance(200ms);
  }
  clock_.await_wait(301);
  std::vector<Millis> expected(300, 200ms);
  expected.push_back(500ms);
  EXPECT_EQ(clock_.waits(), expected);
  clock_.advance(500ms);
  quit.join();
  EXPECT_TRUE(calls().empty());
}

}  // namespace
}  // namespace morvane::test
