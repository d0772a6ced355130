/*
 * Rebuilds the desktop's shortcut registrations from the settings and matches pressed shortcuts
 * against configured texts. The main key is served either by the keyboard hook's chord or by a
 * registered shortcut, and chord_enabled tells the hook which.
 */
#include "dictation/hotkeys.h"

#include <vector>

#include "util/i18n.h"
#include "util/join.h"

namespace morvane {

std::optional<std::string> register_shortcuts(GlobalShortcuts& shortcuts, DictationState& state,
                                              const Settings& settings) {
  (void)shortcuts.unregister_all();
  std::vector<std::string> errors;

  if (settings.hotkey == kChordHotkey) {
    state.chord_enabled.store(true);
  } else {
    // Switched off before registering, so Ctrl+Win stops acting as the dictation key even if the
    // new shortcut fails.
    state.chord_enabled.store(false);
    if (Status s = shortcuts.register_shortcut(settings.hotkey); !s) {
      errors.push_back(t_format("Не удалось назначить «{}»: {}. Выберите другое сочетание.",
                                {settings.hotkey, s.error()}));
    }
  }
  const std::string* others[] = {
      &settings.hotkey_paste_last,          &settings.hotkey_note,    &settings.hotkey_translate,
      &settings.hotkey_translate_selection, &settings.hotkey_prompt,  &settings.hotkey_edit,
      &settings.hotkey_cycle_mode,          &settings.hotkey_meeting, &settings.hotkey_command,
  };
  for (const std::string* key : others) {
    if (key->empty() || *key == settings.hotkey) continue;
    if (Status s = shortcuts.register_shortcut(*key); !s) {
      errors.push_back(t_format("Не удалось назначить «{}»: {}", {*key, s.error()}));
    }
  }
  if (errors.empty()) return std::nullopt;
  return join(errors, "\n");
}

bool hotkey_matches(std::string_view text, const Shortcut& pressed) {
  if (text.empty()) return false;
  Result<Shortcut> parsed = parse_shortcut(text);
  // Comparing ids instead of raw text lets different spellings match when they parse to the same
  // shortcut. The success test must come first, since a failed parse has no value to read.
  return parsed && parsed->id() == pressed.id();
}

}  // namespace morvane
