// Reaching the running program without a tray: the options of a second start drive dictation,
// the window and the quit; a desktop without a tray panel keeps the main window within reach.
#include "app/remote_control.h"

#include <future>

#include "app/dictation_entry.h"
#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/state_view.h"
#include "shell/harness.h"
#include "support/fake_engine.h"

namespace morvane::test {
namespace {

class RemoteControl : public ShellTest {
 protected:
  // The state must exist before the engine can be placed in it. Without an engine the main key
  // shows the main window and the phase stays Idle.
  void ready_to_dictate() {
    start_state();
    sim_.audio_capture.add_microphone("Mic", {1, 16000, SampleFormat::F32, "F32"});
    state().speech.whisper_engine.set(fake_engine(EngineKind::Whisper, "turbo"));
  }
  // Puts the program path in front, because remote_action skips the first argument; an empty list
  // therefore stands for a plain second start.
  void second_start(std::vector<std::string> options) {
    options.insert(options.begin(), "morvane");
    on_second_instance(app_, options, "/");
  }
  // Needs the phase and exactly one open stream to agree, so a second "--start" that opened
  // another stream would count as a failure.
  bool recording() {
    return state().dictation_phase() == DictationPhase::Recording &&
           sim_.audio_capture.open_streams("Mic") == 1;
  }
  // Whether a "state" event with this tray flag was sent within 30 s.
  bool broadcast_tray(bool tray) {
    // Polls in real time, independent of the test's fake clock. Only the newest event counts:
    // after true and then false, a wait for true goes on.
    auto until = std::chrono::steady_clock::now() + 30s;
    do {
      auto sent = windows_.sent_events(kStateEvent);
      if (!sent.empty() && sent.back().payload.at("tray") == tray) return true;
      std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }
};

const std::vector<std::string> kShowMain = {"show main", "unminimize main", "set_focus main"};

TEST_F(RemoteControl, TheDictationOptionsOfASecondStartDriveTheDictation) {
  ready_to_dictate();
  struct Case {
    std::vector<std::string> options;
    bool recording_before;
    bool recording_after;
  };
  // Each row gives the options, whether a dictation runs before them and whether one runs after.
  // The last row shows that "--background" is passed over and "--toggle" still acts.
  const Case cases[] = {
      {{"--toggle"}, false, true}, {{"--toggle"}, true, false},
      {{"--start"}, false, true},  {{"--start"}, true, true},  // one recording, not two
      {{"--stop"}, true, false},   {{"--cancel"}, true, false},
      {{"--stop"}, false, false},  {{"--background", "--toggle"}, false, true},
  };
  for (const Case& c : cases) {
    const std::string name = c.options.back() + (c.recording_before ? " while recording" : "");
    if (c.recording_before) {
      // Started directly and not by an option, so the row tests only its own option.
      ASSERT_TRUE(start_dictation(app_, false)) << name;
    }
    second_start(c.options);
    EXPECT_EQ(recording(), c.recording_after) << name;
    // recording() is also false when the phase and the streams disagree, so the closed microphone
    // is checked on its own.
    if (!c.recording_after) {
      EXPECT_EQ(sim_.audio_capture.open_streams("Mic"), 0) << name;
    }
    // Brings each row back to Idle, which the next row relies on; it is also called when nothing
    // is recording.
    cancel_dictation(app_);
    ASSERT_EQ(state().dictation_phase(), DictationPhase::Idle) << name;
  }
  // The log is not cleared between rows, so this covers all of them. The leading space in " main"
  // matches the window's name at the end of a request, and requests for the indicator are let
  // through.
  for (const std::string& request : windows_.requests()) {
    EXPECT_FALSE(request.ends_with(" main")) << request << ": no dictation option shows main";
  }
  // The level meter and the indicator's watchdog see the end at their next look.
  auto real_limit = std::chrono::steady_clock::now() + 30s;
  // Those threads sleep on the fake clock and wake only when it is advanced. The real-time limit
  // turns a stuck thread into a failed check instead of an endless loop.
  while (app_->threads().running() > 0 && std::chrono::steady_clock::now() < real_limit) {
    clock_.advance(50ms);
    std::this_thread::yield();
  }
  EXPECT_EQ(app_->threads().running(), 0u);
}

TEST_F(RemoteControl, ShowAndAPlainSecondStartShowTheWindowAndQuitEndsTheLoop) {
  start_state();
  // "--background" keeps an onboarded first start hidden, but a second start with it still shows
  // main.
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{"--show"}, {}, {"--background"}}) {
    windows_.clear_requests();
    second_start(options);
    EXPECT_EQ(windows_.requests(), kShowMain) << (options.empty() ? "none" : options[0]);
  }

  EventLoop loop;
  set_program_loop(*app_, &loop);
  // Sent before the loop runs: the exit request is kept and ends the loop once it starts. The
  // clock is not advanced, as no dictation or meeting is there to wait for.
  second_start({"--quit"});
  auto code = std::async(std::launch::async, [&loop] { return loop.run([](RunEvent) {}); });
  ASSERT_EQ(code.wait_for(30s), std::future_status::ready) << "--quit did not end the loop";
  EXPECT_EQ(code.get(), 0);
  // The loop is a local that dies before the fixture shuts the App down, so the App must not keep
  // a pointer to it.
  set_program_loop(*app_, nullptr);
}

TEST_F(RemoteControl, RemoteActionReadsTheFirstKnownOptionAfterTheProgramPath) {
  // Order decides, not importance: "--headless" is skipped and "--cancel" wins over the later
  // "--quit". Only the exact text counts, so "toggle" and "--toggle=1" give nothing.
  EXPECT_EQ(remote_action({"--toggle"}), std::nullopt) << "the program path is not an option";
  EXPECT_EQ(remote_action({"morvane", "--headless", "--cancel", "--quit"}), RemoteAction::Cancel);
  EXPECT_EQ(remote_action({"morvane", "toggle", "--toggle=1"}), std::nullopt);
}

TEST_F(RemoteControl, WithoutATrayPanelABackgroundStartShowsMainAndClosingMinimisesIt) {
  // Set before setup so that start-up already finds no panel.
  sim_.tray.set_host_present(false);
  windows_.set_window_event_handler([this](WindowEvent& e) { on_window_event(*app_, e); });
  // A start before onboarding shows main even in the background, so without this setting the test
  // would not prove that the missing panel is the reason.
  write_settings(R"({"onboarded": true})");
  ASSERT_TRUE(setup({"morvane", "--background"}).ok());
  auto main = windows_.record("main");
  EXPECT_TRUE(main->visible && main->focused);
  EXPECT_EQ(build_state_view(*app_).tray, false);

  windows_.request_close("main");
  main = windows_.record("main");
  EXPECT_TRUE(main->visible && main->minimized) << "minimised, still in the task bar";

  // A panel appears: the state says so and a close hides the window as usual.
  sim_.tray.set_host_present(true);
  // Waits until the program has noticed the panel; a close before that could still minimise the
  // window.
  EXPECT_TRUE(broadcast_tray(true));
  show_main_window(*app_);
  windows_.request_close("main");
  EXPECT_FALSE(windows_.record("main")->visible);

  // The panel goes away while the window is hidden: it comes back, minimised.
  sim_.tray.set_host_present(false);
  // The window is read right after this event without another wait, so it must be back by the time
  // the event is seen.
  ASSERT_TRUE(broadcast_tray(false));
  main = windows_.record("main");
  EXPECT_TRUE(main->visible && main->minimized);
}

// The counterpart of the test above: same settings and arguments, but the simulated tray keeps its
// default, a panel that is present.
TEST_F(RemoteControl, WithATrayPanelABackgroundStartStaysHidden) {
  write_settings(R"({"onboarded": true})");
  ASSERT_TRUE(setup({"morvane", "--background"}).ok());
  EXPECT_FALSE(windows_.record("main")->visible);
  EXPECT_EQ(build_state_view(*app_).tray, true);
}

}  // namespace
}  // namespace morvane::test
