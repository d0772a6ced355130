#include "app/pending_subsystems.h"

namespace morvane {

// Dictation.

bool start_dictation(const AppHandle& /*app*/, bool /*note_mode*/) {
  return false;
}

void stop_dictation(const AppHandle& /*app*/) {}

void press_dictation_hotkey(const AppHandle& /*app*/) {}

void toggle_note_dictation(const AppHandle& /*app*/) {}

void paste_last_text(const AppHandle& /*app*/) {}

}  // namespace morvane
