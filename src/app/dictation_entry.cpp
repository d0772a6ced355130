/*
 * Turns calls that carry an AppHandle into calls on the dictation controller, which works through
 * a DictationHost. Every entry point passes a small lambda to `with_host`, and the lambda calls
 * the controller function of the same name; the argument type alone picks that overload over the
 * one being defined. No state is kept here between calls, so successive calls meet only in the
 * App's own state.
 */
#include "app/dictation_entry.h"

#include "app/dictation_host.h"
#include "dictation/controller.h"
#include "dictation/secondary_actions.h"
#include "dictation/stop.h"

namespace morvane {

namespace {

// The host lives in this stack frame and is gone once `call` returns, so work that goes on longer
// needs its own host from share(). `app` must not be null.
template <class F>
auto with_host(const AppHandle& app, F call) {
  ProgramDictationHost host(*app);
  return call(host);
}

}  // namespace

bool start_dictation(const AppHandle& app, bool note_mode) {
  return with_host(app, [note_mode](DictationHost& h) { return start_dictation(h, note_mode); });
}

void stop_dictation(const AppHandle& app) {
  with_host(app, [](DictationHost& h) { stop_dictation(h); });
}

void cancel_dictation(const AppHandle& app) {
  with_host(app, [](DictationHost& h) { cancel_dictation(h); });
}

void press_dictation_hotkey(const AppHandle& app) {
  with_host(app, [](DictationHost& h) { press_dictation_hotkey(h); });
}

void release_dictation_hotkey(const AppHandle& app) {
  with_host(app, [](DictationHost& h) { release_dictation_hotkey(h); });
}

void paste_last_text(const AppHandle& app) {
  with_host(app, [](DictationHost& h) { paste_last_text(h); });
}

void toggle_note_dictation(const AppHandle& app) {
  with_host(app, [](DictationHost& h) { toggle_note_dictation(h); });
}

void toggle_translate_dictation(const AppHandle& app) {
  with_host(app, [](DictationHost& h) { toggle_translate_dictation(h); });
}

void toggle_command_dictation(const AppHandle& app) {
  with_host(app, [](DictationHost& h) { toggle_command_dictation(h); });
}

void toggle_prompt_dictation(const AppHandle& app) {
  with_host(app, [](DictationHost& h) { toggle_prompt_dictation(h); });
}

void voice_edit_hotkey(const AppHandle& app) {
  with_host(app, [](DictationHost& h) { voice_edit_hotkey(h); });
}

void translate_selection_hotkey(const AppHandle& app) {
  with_host(app, [](DictationHost& h) { translate_selection_hotkey(h); });
}

void cycle_dictation_mode(const AppHandle& app) {
  with_host(app, [](DictationHost& h) { cycle_dictation_mode(h); });
}

}  // namespace morvane
