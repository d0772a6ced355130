/*
 * Builds the callbacks through which the hot-key code acts on the App, and starts the threads that
 * use them. The callbacks hold a weak pointer and lock it when they run; without an App they
 * return a default value or do nothing. Many of them lead on to the dictation entry points, others
 * to the windows, the timers, the input hooks or a worker thread.
 */
#include "app/hotkey_host.h"

#include "app/dictation_entry.h"
#include "app/main_window.h"
#include "app/recorder_host.h"
#include "dictation/hotkey_loop.h"
#include "dictation/target_app.h"
#include "util/log.h"
#include "util/i18n.h"

namespace morvane {

namespace {

// An action that runs `body` with the App while it exists.
template <class Body>
std::function<void()> with_app(const std::weak_ptr<App>& weak, Body body) {
  return [weak, body = std::move(body)] {
    if (AppHandle app = weak.lock()) body(app);
  };
}

constexpr std::chrono::milliseconds kFocusLeaveLimit{1000};
constexpr std::chrono::milliseconds kFocusPoll{20};

bool own_window_in_front(AppWindows& windows) {
  WindowHandle front = windows.foreground_window();
  return front != kNoWindow && is_own_program(windows.window_exe_name(front).value_or(""));
}

// Hides the main window when one of the program's windows has the focus and waits until the
// window manager has given the focus to the window below.
void leave_own_window(App& app) {
  AppWindows* windows = app.platform().app_windows;
  if (!windows || !own_window_in_front(*windows) || !app.windows().exists(kMainWindowLabel)) {
    return;
  }
  (void)app.windows().hide(kMainWindowLabel);
  Clock& clock = app.clock();
  // With a poll every 20 ms the loop makes at most about 50 rounds; it gives up at the limit
  // because the focus may never move.
  const SteadyTime until = clock.now() + kFocusLeaveLimit;
  while (own_window_in_front(*windows) && clock.now() < until) clock.sleep_for(kFocusPoll);
  // Asked again, because the loop may have ended by the deadline as well as by the change of
  // focus.
  if (own_window_in_front(*windows)) log_line("hotkey: the focus stayed in the program's window");
}

}  // namespace

HotkeyActions program_hotkey_actions(std::weak_ptr<App> weak) {
  HotkeyActions a;
  a.settings = [weak] {
    AppHandle app = weak.lock();
    // has_state is checked as well, since the App can exist without its state; the caller then
    // gets default settings.
    return app && app->has_state() ? settings_snapshot(*app) : Settings{};
  };
  a.phase = [weak] {
    AppHandle app = weak.lock();
    return app && app->has_state() ? app->state().dictation_phase() : DictationPhase::Idle;
  };
  a.start_dictation = [weak](bool note_mode) {
    AppHandle app = weak.lock();
    return app && start_dictation(app, note_mode);
  };
  a.stop_dictation = with_app(weak, [](const AppHandle& app) { stop_dictation(app); });
  a.press_dictation_hotkey =
      with_app(weak, [](const AppHandle& app) { press_dictation_hotkey(app); });
  a.release_dictation_hotkey =
      with_app(weak, [](const AppHandle& app) { release_dictation_hotkey(app); });
  a.cancel_dictation = with_app(weak, [](const AppHandle& app) { cancel_dictation(app); });
  // Only raises a flag in the dictation state; it starts no recording.
  a.translate_once =
      with_app(weak, [](const AppHandle& app) { app->state().dictation.translate_once = true; });
  a.paste_last_text = with_app(weak, [](const AppHandle& app) { paste_last_text(app); });
  a.translate_selection =
      with_app(weak, [](const AppHandle& app) { translate_selection_hotkey(app); });
  a.toggle_prompt_dictation =
      with_app(weak, [](const AppHandle& app) { toggle_prompt_dictation(app); });
  a.voice_edit = with_app(weak, [](const AppHandle& app) { voice_edit_hotkey(app); });
  a.cycle_dictation_mode = with_app(weak, [](const AppHandle& app) { cycle_dictation_mode(app); });
  a.toggle_command_dictation =
      with_app(weak, [](const AppHandle& app) { toggle_command_dictation(app); });
  a.toggle_meeting = with_app(weak, [](const AppHandle& app) {
    // Runs on a thread of its own, so the hot-key handler returns without waiting for the toggle.
    // The thread's lambda holds a strong handle and keeps the App alive until the worker is done.
    app->threads().spawn("meeting toggle", [app] { toggle_meeting_worker(app); });
  });
  a.hide_main_window = with_app(weak, [](const AppHandle& app) {
    if (app->windows().exists(kMainWindowLabel)) (void)app->windows().hide(kMainWindowLabel);
  });
  a.leave_own_window = [weak] {
    if (AppHandle app = weak.lock()) leave_own_window(*app);
  };
  a.run_later = [weak](std::chrono::milliseconds delay, std::function<void()> job) {
    // The App is needed only to set the timer: the job is given no handle and must itself allow
    // for the App being gone.
    if (AppHandle app = weak.lock()) app->timers().after(delay, std::move(job));
  };
  a.mask_menu_key = with_app(weak, [](const AppHandle& app) {
    if (InputHooks* hooks = app->platform().input_hooks) hooks->mask_menu_key();
  });
  a.chord_watched = [weak] {
    AppHandle app = weak.lock();
    if (!app || !app->has_state()) return false;
    // Null until start_hotkey_threads has run, so the answer is false before that.
    const std::unique_ptr<HotkeyThreads>& hotkeys = app->state().dictation.hotkeys;
    return hotkeys && hotkeys->watching();
  };
  return a;
}

void start_hotkey_threads(const AppHandle& app) {
  DictationState& dictation = app->state().dictation;
  // These are plain addresses inside the dictation state and the App, so both must stay in place
  // as long as the threads run.
  InputWatchTargets targets{&dictation.chord_enabled, &dictation.last_input, &app->clock()};
  dictation.hotkeys = std::make_unique<HotkeyThreads>(app->platform().input_hooks, targets,
                                                      program_hotkey_actions(app));
}

std::optional<std::string> hotkey_notice(const App& app, std::optional<std::string> failed) {
  // A failed registration takes precedence over the desktop's limitation. Its text is passed on as
  // it is, while the limitation goes through t().
  if (failed) return failed;
  const GlobalShortcuts* shortcuts = app.platform().shortcuts;
  std::optional<std::string> limit = shortcuts ? shortcuts->limitation() : std::nullopt;
  if (!limit) return std::nullopt;
  return t(*limit);
}

}  // namespace morvane
