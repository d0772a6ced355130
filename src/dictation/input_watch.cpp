/*
 * Turns each raw input event into up to two effects on the hooks' thread: a timestamp in LastInput
 * for a genuine press, and a chord event for the sender while the chord is enabled. The listener
 * built by start_input_hooks filters with is_real_press, then feeds the one shared ModifierChord.
 * LastInput packs an optional instant into a single atomic integer, so note and last need no lock
 * between them.
 */
#include "dictation/input_watch.h"

#include <memory>

namespace morvane {

void LastInput::note(SteadyTime at) {
  auto ms = std::chrono::duration_cast<Millis>(at.time_since_epoch()).count();
  ms_.store(ms > 0 ? static_cast<uint64_t>(ms) + 1 : 1);
}

std::optional<SteadyTime> LastInput::last() const {
  uint64_t ms = ms_.load();
  if (ms == 0) return std::nullopt;
  return SteadyTime{} + Millis(ms - 1);
}

namespace {

bool is_real_press(const InputEvent& e) {
  if (e.injected) return false;
  if (e.kind == InputEventKind::KeyDown) return true;
  return e.kind == InputEventKind::ButtonDown &&
         (e.button == kLeftButton || e.button == kMiddleButton || e.button == kRightButton);
}

}  // namespace

Status start_input_hooks(InputHooks& hooks, InputWatchTargets targets, ChordSender sender) {
  // Shared, so that copies of the listener all run the one machine.
  auto chord = std::make_shared<ModifierChord>();
  auto listener = [targets, &hooks, sender, chord](const InputEvent& e) {
    if (is_real_press(e)) targets.last_input->note(targets.clock->now());
    // A button press is noted above but ends here, so a click while Ctrl or Win is held leaves the
    // chord machine's state untouched.
    if (e.kind == InputEventKind::ButtonDown || !targets.chord_enabled->load()) return;
    std::optional<ChordEvent> out =
        chord->update(e.key == vk::kControl, e.key == vk::kLeftWin || e.key == vk::kRightWin,
                      e.kind == InputEventKind::KeyDown, e.kind == InputEventKind::KeyUp);
    if (!out) return;
    if (*out == ChordEvent::Pressed) hooks.mask_menu_key();
    sender.send(*out);
  };
  return hooks.start(std::move(listener));
}

}  // namespace morvane
