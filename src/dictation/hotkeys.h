// Registration of the program's hot keys with the desktop's global-shortcut service. The main
// key "Ctrl+Win" is no shortcut: the keyboard hook watches for that chord instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dictation/dictation_state.h"
#include "platform/global_shortcuts.h"
#include "store/settings.h"

namespace morvane {

inline constexpr std::string_view kChordHotkey = "Ctrl+Win";

// Unregisters every shortcut of the program, then registers the main key (or switches the chord
// of `state` on for "Ctrl+Win") and the nine other hot keys in a fixed order, each when it is not
// empty and differs from the main key. A failure does not stop the others. Returns none when all
// succeeded, else the translated failures joined by "\n".
std::optional<std::string> register_shortcuts(GlobalShortcuts& shortcuts, DictationState& state,
                                              const Settings& settings);

// Whether a configured hot-key text names the pressed shortcut: an empty text or one that does
// not parse never does; otherwise their canonical texts must be equal.
bool hotkey_matches(std::string_view text, const Shortcut& pressed);

}  // namespace morvane
