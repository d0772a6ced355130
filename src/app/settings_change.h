// `save_settings`: puts a whole new Settings record in force with every side effect a changed
// setting needs while the program runs.
#pragma once

#include <functional>

#include "app/app_state.h"
#include "store/settings.h"
#include "util/result.h"

namespace morvane {

inline constexpr std::string_view kLangChangedEvent = "lang-changed";

// Re-registers the hot keys when one of them changed; if the new set cannot be registered, the
// old one is registered again and the command fails with the new set's error, having stored and
// sent nothing. Otherwise: stores and writes the record, prunes the history when
// `retention_days` changed, reloads the engines whose settings changed, switches the interface
// language (sending "lang-changed" with the language now in force) when `ui_language` changed,
// and broadcasts the state.
Status save_settings(const AppHandle& app, Settings next);

// Every change of the live settings goes through save_settings or here: one change at a time,
// each applied to the settings in force and written to settings.json, so a change made while
// another runs is never lost. `change` runs under the main lock: it must not call out.
void change_settings(const App& app, const std::function<void(Settings&)>& change);

// Whether any of the ten hot-key settings differs, byte for byte.
bool hotkeys_differ(const Settings& a, const Settings& b);

}  // namespace morvane
