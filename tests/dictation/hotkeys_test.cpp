// The Ctrl+Win chord over the simulated input hooks, the last-input clock, the global-shortcut
// handler, the main key in the program's window and the hot-key loop thread.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "dictation/dictation_state.h"
#include "dictation/hotkey_loop.h"
#include "dictation/hotkeys.h"
#include "platform/sim/global_shortcuts.h"
#include "platform/sim/input_hooks.h"
#include "support/eventually.h"
#include "util/log.h"

namespace morvane::test {
namespace {

using namespace std::chrono_literals;

// Plays a script of key events: "C" Ctrl, "W" the left Win key, "R" the right one, any other
// letter that key; "+" down, "-" up; a trailing "*" marks an injected event.
void play(sim::SimInputHooks& hooks, const std::string& script) {
  std::istringstream in(script);
  std::string step;
  while (in >> step) {
    VirtualKey key = step[0] == 'C'   ? vk::kControl
                     : step[0] == 'W' ? vk::kLeftWin
                     : step[0] == 'R' ? vk::kRightWin
                                      : static_cast<VirtualKey>(step[0]);
    bool injected = step.back() == '*';
    if (step[1] == '+') {
      hooks.key_down(key, injected);
    } else {
      hooks.key_up(key, injected);
    }
  }
}

// The input hooks watching into a chord channel, as the program starts them.
class ChordTest : public ::testing::Test {
 protected:
  void start() {
    auto [sender, receiver] = make_chord_channel();
    receiver_ = receiver;
    ASSERT_TRUE(start_input_hooks(hooks_, {&chord_enabled_, &last_input_, &clock_}, sender));
  }
  // Every event sent so far: stopping the hooks closes the channel.
  std::vector<ChordEvent> events() {
    hooks_.stop();
    std::vector<ChordEvent> out;
    while (std::optional<ChordEvent> e = receiver_->receive()) out.push_back(*e);
    return out;
  }

  sim::SimInputHooks hooks_;
  std::atomic<bool> chord_enabled_{true};
  LastInput last_input_;
  FakeClock clock_;
  ChordReceiver receiver_;
};

TEST_F(ChordTest, SequencesOfTheTwoModifiers) {
  using E = ChordEvent;
  struct Case {
    const char* script;
    std::vector<ChordEvent> events;
  };
  const Case cases[] = {
      // Auto-repeat of the held keys sends nothing more.
      {"C+ W+ W+ C+ W+ W-", {E::Pressed, E::Released}},
      {"W+ C+ C- W-", {E::Pressed, E::Released}},
      {"R+ C+ R- C-", {E::Pressed, E::Released}},
      // Another key interrupts; a new chord after all keys are up works again.
      {"C+ W+ D+ D- W- C- C+ W+", {E::Pressed, E::Interrupted, E::Pressed}},
      // Spoilt by Ctrl+X: nothing until both modifiers are up.
      {"C+ X+ X- W+ W- C- C+ W+", {E::Pressed}},
      {"C+ D+ D- W+ C- W+ C+", {}},
      // The program's own (injected) keys take part like real ones.
      {"C+* W+ C-*", {E::Pressed, E::Released}},
      {"C+ W+ V+* V-*", {E::Pressed, E::Interrupted}},
      // A key going up that never went down, or another key going up, sends nothing.
      {"W- D- C+ D- W+", {E::Pressed}},
  };
  for (const Case& c : cases) {
    hooks_.stop();
    start();
    int masks = hooks_.masks();
    play(hooks_, c.script);
    std::vector<ChordEvent> got = events();
    EXPECT_EQ(got, c.events) << c.script;
    int presses = static_cast<int>(std::count(got.begin(), got.end(), E::Pressed));
    EXPECT_EQ(hooks_.masks() - masks, presses) << c.script;
  }
}

TEST_F(ChordTest, NothingWhileTheMainKeyIsAnotherShortcut) {
  chord_enabled_ = false;
  start();
  play(hooks_, "C+ W+ W- C-");
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(hooks_.masks(), 0);
}

TEST_F(ChordTest, OneWatcherOnly) {
  start();
  ChordReceiver refused;
  {
    auto [sender, receiver] = make_chord_channel();
    refused = receiver;
    EXPECT_FALSE(start_input_hooks(hooks_, {&chord_enabled_, &last_input_, &clock_}, sender));
  }
  // The hooks kept no copy of the refused sender: its channel is closed.
  EXPECT_EQ(refused->receive(), std::nullopt);
  play(hooks_, "C+ W+");
  EXPECT_EQ(events(), std::vector<ChordEvent>{ChordEvent::Pressed});
}

TEST_F(ChordTest, LastInputCountsOnlyRealPresses) {
  start();
  EXPECT_EQ(last_input_.last(), std::nullopt);
  clock_.advance(5s);
  const SteadyTime first = clock_.now();
  hooks_.key_down('A');
  EXPECT_EQ(last_input_.last(), first);
  clock_.advance(1s);
  hooks_.key_up('A');                     // a release
  hooks_.key_down('B', true);             // the program's own typing
  hooks_.button_down(kLeftButton, true);  // a program's click
  hooks_.button_down(4);                  // a wheel step
  EXPECT_EQ(last_input_.last(), first);
  for (int button : {kLeftButton, kMiddleButton, kRightButton}) {
    clock_.advance(1s);
    hooks_.button_down(button);
    EXPECT_EQ(last_input_.last(), clock_.now()) << button;
  }
  chord_enabled_ = false;  // noted whether or not the chord is on
  clock_.advance(1s);
  hooks_.key_down(vk::kControl);
  EXPECT_EQ(last_input_.last(), clock_.now());
}

TEST(LastInput, AnInstantBeforeTheClocksStartCountsAsItsStart) {
  LastInput last;
  last.note(SteadyTime{} - 10s);
  EXPECT_EQ(last.last(), SteadyTime{});
}

// Actions that record what they were asked to do.
class Recorder {
 public:
  HotkeyActions actions() {
    HotkeyActions a;
    a.settings = [this] { return clone_settings(settings); };
    a.phase = [this] { return phase; };
    a.start_dictation = [this](bool note) {
      add(note ? "start note" : "start");
      return start_succeeds;
    };
    auto named = [this](std::string name) { return [this, name] { add(name); }; };
    a.stop_dictation = named("stop");
    a.cancel_dictation = named("cancel");
    a.press_dictation_hotkey = named("press");
    a.release_dictation_hotkey = named("release");
    a.translate_once = named("translate once");
    a.paste_last_text = named("paste last");
    a.translate_selection = named("translate selection");
    a.toggle_prompt_dictation = named("prompt");
    a.voice_edit = named("edit");
    a.cycle_dictation_mode = named("cycle mode");
    a.toggle_command_dictation = named("command");
    a.toggle_meeting = named("meeting");
    a.hide_main_window = named("hide main");
    a.mask_menu_key = named("mask");
    a.run_later = [this](std::chrono::milliseconds delay, std::function<void()> job) {
      add("later " + std::to_string(delay.count()));
      later.push_back(std::move(job));
    };
    return a;
  }
  void add(std::string call) {
    {
      std::lock_guard lock(mu_);
      calls_.push_back(std::move(call));
    }
    cv_.notify_all();
  }
  // The calls so far, and none after.
  std::vector<std::string> take() {
    std::lock_guard lock(mu_);
    return std::exchange(calls_, {});
  }
  // Waits (for real: the calls come from the loop thread) until n calls were made.
  std::vector<std::string> await(size_t n) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, kBusyMachineDeadline, [&] { return calls_.size() >= n; });
    return std::exchange(calls_, {});
  }

  Settings settings = default_settings();
  DictationPhase phase = DictationPhase::Idle;
  bool start_succeeds = true;
  std::vector<std::function<void()>> later;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> calls_;
};

using Calls = std::vector<std::string>;

Shortcut shortcut(std::string_view text) {
  return parse_shortcut(text).value();
}

TEST(GlobalShortcut, EachKeyActsOnAPressInItsOrder) {
  Recorder r;
  r.settings.hotkey = "Alt+D";
  r.settings.hotkey_note = "Alt+N";
  r.settings.hotkey_meeting = "Alt+M";
  r.settings.hotkey_command = "ctrl+alt+space";  // written differently, the same shortcut
  HotkeyActions a = r.actions();
  struct Case {
    const char* key;
    Calls on_press;
  };
  const Case cases[] = {
      {"Ctrl+Alt+V", {"paste last"}},
      {"Alt+N", {"start note"}},
      {"Ctrl+Alt+T", {"start", "translate once"}},
      {"Alt+1", {"translate selection"}},
      {"Alt+2", {"prompt"}},
      {"Ctrl+Alt+E", {"edit"}},
      {"Ctrl+Alt+M", {"cycle mode"}},
      {"Ctrl+Alt+Space", {"command"}},
      {"Alt+M", {"meeting"}},
  };
  for (const Case& c : cases) {
    handle_global_shortcut(a, shortcut(c.key), ShortcutState::Pressed);
    EXPECT_EQ(r.take(), c.on_press) << c.key;
    handle_global_shortcut(a, shortcut(c.key), ShortcutState::Released);
    EXPECT_EQ(r.take(), Calls{}) << c.key;
  }
  // Anything else is the main key, pressed and released.
  handle_global_shortcut(a, shortcut("Alt+D"), ShortcutState::Pressed);
  handle_global_shortcut(a, shortcut("Alt+D"), ShortcutState::Released);
  EXPECT_EQ(r.take(), (Calls{"press", "release"}));
  // Two keys on one shortcut: the earlier in the order wins.
  r.settings.hotkey_note = "Ctrl+Alt+V";
  handle_global_shortcut(a, shortcut("Ctrl+Alt+V"), ShortcutState::Pressed);
  EXPECT_EQ(r.take(), Calls{"paste last"});
}

TEST(GlobalShortcut, EscapeCancelsOnAPressOnly) {
  Recorder r;
  r.phase = DictationPhase::Recording;
  HotkeyActions a = r.actions();
  handle_global_shortcut(a, shortcut("Escape"), ShortcutState::Released);
  EXPECT_EQ(r.take(), Calls{});
  handle_global_shortcut(a, shortcut("Escape"), ShortcutState::Pressed);
  EXPECT_EQ(r.take(), Calls{"cancel"});
}

TEST(GlobalShortcut, NoteAndTranslateKeysFollowThePhase) {
  Recorder r;
  r.settings.hotkey_note = "Alt+N";
  HotkeyActions a = r.actions();
  struct Case {
    DictationPhase phase;
    bool start_succeeds;
    const char* key;
    Calls calls;
  };
  using P = DictationPhase;
  const Case cases[] = {
      {P::Recording, true, "Alt+N", {"stop"}},
      {P::Processing, true, "Alt+N", {}},
      {P::Recording, true, "Ctrl+Alt+T", {"stop"}},
      {P::Processing, true, "Ctrl+Alt+T", {}},
      // Only a dictation that started is translated.
      {P::Idle, false, "Ctrl+Alt+T", {"start"}},
  };
  for (const Case& c : cases) {
    r.phase = c.phase;
    r.start_succeeds = c.start_succeeds;
    handle_global_shortcut(a, shortcut(c.key), ShortcutState::Pressed);
    EXPECT_EQ(r.take(), c.calls) << c.key << " in phase " << int(c.phase);
  }
}

TEST(RegisterShortcuts, TheChordOrAnOrdinaryMainKeyAndTheOthers) {
  sim::SimGlobalShortcuts shortcuts;
  DictationState state;
  Settings settings = default_settings();
  settings.hotkey_note = "Ctrl+Win";  // equal to the main key: skipped, no error
  EXPECT_EQ(register_shortcuts(shortcuts, state, settings), std::nullopt);
  EXPECT_TRUE(state.chord_enabled);
  EXPECT_EQ(shortcuts.registered(),
            (std::vector<std::string>{"Ctrl+Alt+V", "Ctrl+Alt+T", "Alt+1", "Alt+2", "Ctrl+Alt+E",
                                      "Ctrl+Alt+M", "Ctrl+Alt+Space"}));

  settings.hotkey = settings.hotkey_note = "Alt+D";
  shortcuts.refuse("Alt+D", "taken");
  shortcuts.refuse("Alt+2", "taken too");
  EXPECT_EQ(register_shortcuts(shortcuts, state, settings),
            "Не удалось назначить «Alt+D»: taken. Выберите другое сочетание.\n"
            "Не удалось назначить «Alt+2»: taken too");
  EXPECT_FALSE(state.chord_enabled);
  EXPECT_TRUE(shortcuts.is_registered("Alt+1"));  // the others still registered
}

TEST(WindowHotkey, HidesTheWindowAndStartsLaterWhenIdle) {
  Recorder r;
  HotkeyActions a = r.actions();
  window_hotkey(a, true);
  EXPECT_EQ(r.take(), (Calls{"mask", "hide main", "later 150"}));
  ASSERT_EQ(r.later.size(), 1u);
  r.later[0]();
  EXPECT_EQ(r.take(), Calls{"press"});
  window_hotkey(a, false);
  EXPECT_EQ(r.take(), Calls{"release"});

  r.phase = DictationPhase::Recording;
  window_hotkey(a, true);
  EXPECT_EQ(r.take(), (Calls{"mask", "press"}));

  // Where the input hooks watch, the chord has seen the keys itself.
  a.chord_watched = [] { return true; };
  window_hotkey(a, true);
  window_hotkey(a, false);
  EXPECT_EQ(r.take(), Calls{});

  a.chord_watched = nullptr;
  r.settings.hotkey = "Alt+D";
  window_hotkey(a, true);
  window_hotkey(a, false);
  EXPECT_EQ(r.take(), Calls{});
}

// The main key pressed while the program's own window has the focus: the recording starts only
// once the window has been left, so the text goes to the window below; a running dictation
// stops at once.
TEST(HotkeyThreads, TheMainKeyLeavesTheProgramsOwnWindowBeforeARecordingStarts) {
  sim::SimInputHooks hooks;
  std::atomic<bool> enabled{true};
  LastInput last;
  FakeClock clock;
  Recorder r;
  HotkeyActions a = r.actions();
  a.leave_own_window = [&r] { r.add("leave own window"); };
  {
    HotkeyThreads threads(&hooks, {&enabled, &last, &clock}, a);
    play(hooks, "C+ W+ W- C-");
    EXPECT_EQ(r.await(3), (Calls{"leave own window", "press", "release"}));
  }
  r.settings.hotkey = "Alt+D";
  handle_global_shortcut(a, shortcut("Alt+D"), ShortcutState::Pressed);
  EXPECT_EQ(r.take(), (Calls{"leave own window", "press"}));
  r.phase = DictationPhase::Recording;
  handle_global_shortcut(a, shortcut("Alt+D"), ShortcutState::Pressed);
  EXPECT_EQ(r.take(), Calls{"press"});
}

TEST(HotkeyThreads, TheChordReachesTheControllerOnTheLoopThread) {
  sim::SimInputHooks hooks;
  std::atomic<bool> enabled{true};
  LastInput last;
  FakeClock clock;
  Recorder r;
  {
    HotkeyThreads threads(&hooks, {&enabled, &last, &clock}, r.actions());
    ASSERT_TRUE(threads.watching());
    play(hooks, "C+ W+ W- C- C+ W+ D+");
    EXPECT_EQ(r.await(4), (Calls{"press", "release", "press", "cancel"}));
  }
  EXPECT_FALSE(hooks.watching());
}

TEST(HotkeyThreads, WithoutHooksTheLoopStillEnds) {
  LogRing ring;
  sim::SimInputHooks hooks;
  hooks.fail_with("no display");
  std::atomic<bool> enabled{true};
  LastInput last;
  FakeClock clock;
  Recorder r;
  {
    HotkeyThreads refused(&hooks, {&enabled, &last, &clock}, r.actions());
    EXPECT_FALSE(refused.watching());
    HotkeyThreads missing(nullptr, {&enabled, &last, &clock}, r.actions());
  }
  std::vector<std::string> log = ring.snapshot();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find("keyboard hook failed: no display"), std::string::npos) << log[0];
}

}  // namespace
}  // namespace morvane::test
