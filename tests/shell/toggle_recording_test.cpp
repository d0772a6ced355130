// The host command toggle_recording in each dictation phase.
#include "app/toggle_recording.h"
#include "app/dispatch.h"
#include "shell/harness.h"

namespace morvane::test {
namespace {

// Runs toggle_recording with fake dictation calls that write down which of them was used, then
// compares that record with what the phase calls for. Each test starts the state and sets the
// phase it needs before the command runs; window requests and waits on the fake clock are compared
// as well. The record sits behind a mutex because one test toggles from a second thread while the
// test thread reads it.
class ToggleRecording : public ShellTest {
 protected:
  DictationCalls fakes() {
    return {[this](const AppHandle&, bool note) {
              record(note ? "start note" : "start");
              return true;
            },
            [this](const AppHandle&) { record("stop"); }};
  }
  void record(std::string call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }
  std::mutex mu_;
  std::vector<std::string> calls_;
};

TEST_F(ToggleRecording, IdleHidesMainWaitsThenStartsWithoutNoteMode) {
  start_state();
  ASSERT_TRUE(windows_.show("main").ok());
  windows_.clear_requests();
  std::thread toggle([&] { toggle_recording(app_, fakes()); });
  // Holds the test until the toggle thread is waiting on the fake clock, so the checks below see
  // the moment between hiding and starting. That wait ends with advance(150ms), so a join before
  // it would hang.
  clock_.await_wait(1);
  EXPECT_EQ(clock_.waits(), std::vector<Millis>{150ms});
  EXPECT_EQ(windows_.requests(), std::vector<std::string>{"hide main"});
  EXPECT_TRUE(calls().empty());
  clock_.advance(150ms);
  toggle.join();
  EXPECT_EQ(calls(), std::vector<std::string>{"start"});
}

TEST_F(ToggleRecording, RecordingStopsAndProcessingDoesNothing) {
  start_state();
  set_phase(DictationPhase::Recording);
  toggle_recording(app_, fakes());
  set_phase(DictationPhase::Processing);
  toggle_recording(app_, fakes());
  EXPECT_EQ(calls(), std::vector<std::string>{"stop"});
  EXPECT_TRUE(windows_.requests().empty());
  EXPECT_TRUE(clock_.waits().empty());
}

TEST_F(ToggleRecording, TheCommandRepliesNull) {
  start_state();
  // In this phase the toggle does nothing, so the command can run here without the fake dictation
  // calls.
  set_phase(DictationPhase::Processing);
  std::optional<std::pair<bool, Json>> reply;
  Invocation call{"toggle_recording", Json::object(), "main",
                  Reply("toggle_recording", [&](bool ok, Json v) { reply.emplace(ok, v); })};
  ASSERT_TRUE(invoke_handler(app_, call));
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->first);
  EXPECT_TRUE(reply->second.is_null());
}

}  // namespace
}  // namespace morvane::test
