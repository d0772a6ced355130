#include "dictation/hotkeys.h"

#include <atomic>
#include <vector>

#include "app/app_state.h"
#include "app/i18n.h"

namespace morvane {

namespace {

std::atomic<bool> g_chord_enabled{true};

}  // namespace

bool chord_enabled() {
  return g_chord_enabled.load();
}

void set_chord_enabled(bool on) {
  g_chord_enabled.store(on);
}

std::optional<std::string> register_shortcuts(const App& app, const Settings& settings) {
  GlobalShortcuts& shortcuts = *app.platform().shortcuts;
  (void)shortcuts.unregister_all();
  std::vector<std::string> errors;

  if (settings.hotkey == kChordHotkey) {
    set_chord_enabled(true);
  } else {
    set_chord_enabled(false);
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
  std::string joined;
  for (const std::string& e : errors) {
    if (!joined.empty()) joined += '\n';
    joined += e;
  }
  return joined;
}

}  // namespace morvane
