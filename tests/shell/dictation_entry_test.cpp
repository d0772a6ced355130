#include "app/dictation_entry.h"

#include <gtest/gtest.h>

#include <future>

#include "app/hotkey_host.h"
#include "harness.h"
#include "support/fake_engine.h"

namespace morvane {
namespace {

using namespace test;

using DictationEntry = ShellTest;

// The tray's note item and the main key reach the controller through the program's host: the
// microphone opens, the indicator is told, and a cancel ends it all.
TEST_F(DictationEntry, TheProgramsHostStartsAndCancelsADictation) {
  start_state();
  sim_.audio_capture.add_microphone("Mic", {1, 16000, SampleFormat::F32, "F32"});
  state().speech.whisper_engine.set(fake_engine(EngineKind::Whisper, "turbo"));
  toggle_note_dictation(app_);
  EXPECT_EQ(state().dictation_phase(), DictationPhase::Recording);
  EXPECT_TRUE(state().dictation.note_mode);
  EXPECT_TRUE(state().speech.dictation_active);
  EXPECT_EQ(sim_.audio_capture.open_streams("Mic"), 1);
  EXPECT_FALSE(windows_.sent_events("phase").empty());

  cancel_dictation(app_);
  EXPECT_EQ(state().dictation_phase(), DictationPhase::Idle);
  EXPECT_FALSE(state().speech.dictation_active);
  EXPECT_EQ(sim_.audio_capture.open_streams("Mic"), 0);
  // The level meter and the indicator's re-show watchdog see the end at their next look.
  auto real_limit = std::chrono::steady_clock::now() + 10s;
  while (app_->threads().running() > 0 && std::chrono::steady_clock::now() < real_limit) {
    clock_.advance(50ms);
    std::this_thread::yield();
  }
  EXPECT_EQ(app_->threads().running(), 0u);
}

TEST_F(DictationEntry, WithoutAModelTheMainKeyShowsTheMainWindow) {
  start_state();
  press_dictation_hotkey(app_);
  EXPECT_EQ(state().dictation_phase(), DictationPhase::Idle);
  EXPECT_EQ(windows_.is_visible("main").value_or(false), true);
}

// The main key pressed in the program's own window: the main window hides and the key's action
// waits until the window manager has given the focus to the window below.
TEST_F(DictationEntry, TheMainKeyInTheOwnWindowHidesItAndWaitsForTheFocusToMove) {
  constexpr WindowHandle kOwn = 1, kEditor = 2;
  sim_.app_windows.set_windows(
      {{kOwn, "Morvane", true, "morvane"}, {kEditor, "a.txt", true, "gedit"}});
  ASSERT_TRUE(windows_.show("main"));
  HotkeyActions actions = program_hotkey_actions(app_);

  sim_.app_windows.set_foreground(kEditor);  // another program in front: nothing to leave
  actions.leave_own_window();
  EXPECT_EQ(windows_.is_visible("main").value_or(false), true);

  sim_.app_windows.set_foreground(kOwn);
  auto left = std::async(std::launch::async, [&] { actions.leave_own_window(); });
  clock_.await_wait(1);
  EXPECT_EQ(windows_.is_visible("main").value_or(true), false);
  EXPECT_EQ(left.wait_for(0s), std::future_status::timeout) << "waits for the focus";
  sim_.app_windows.set_foreground(kEditor);
  while (left.wait_for(0s) != std::future_status::ready) {
    clock_.advance(20ms);
    std::this_thread::yield();
  }
  EXPECT_EQ(sim_.app_windows.foreground_window(), kEditor);
}

}  // namespace
}  // namespace morvane
