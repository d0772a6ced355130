// The tray icon and its menu: the everyday actions (dictate, paste the last text again, take a
// note, choose the dictation mode, record a meeting, private mode, open a page of the main
// window, check for updates, quit), and the item `restart` that the update cycle adds at the top
// once an update is ready.
//
// The menu follows the interface language and the settings through two host listeners:
// "lang-changed" translates every text again, "state" puts the check marks of `private_mode` and
// `dictation_mode` in step. Items are reached by their ids through the platform's Tray.
//
// Threads: the menu and icon handlers run on the tray's thread; the listeners on whichever
// thread sent the event. No handler holds a lock while it calls another part of the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "platform/tray.h"
#include "util/result.h"

namespace morvane {

inline constexpr std::string_view kTrayIconId = "tray";
inline constexpr std::string_view kTrayTooltip = "Morvane";  // the product name, not translated
inline constexpr std::string_view kRestartItemId = "restart";
inline constexpr std::string_view kPrivateItemId = "private";
inline constexpr std::string_view kModeItemPrefix = "mode:";
inline constexpr std::string_view kModeMenuText = "Режим";
inline constexpr std::string_view kPrivateItemText = "Приватный режим";

// Builds the menu (with `private_mode` and `dictation_mode` checked as given), the restart item
// and the icon, shows the icon and installs the menu and icon handlers. Fails when the tray
// refuses the icon or its menu.
Status build_tray(const AppHandle& app, const TrayImage& icon, bool private_mode,
                  const std::string& dictation_mode);

// What a click on a menu item does; an unknown id does nothing.
void on_tray_menu_event(const AppHandle& app, std::string_view id);
// What a mouse event on the icon does: a left click shows the main window.
void on_tray_icon_event(const App& app, const TrayIconEvent& event);

// Sets every item's text to the translation in force, the restart item's too (in the menu or
// still waiting). Failures are ignored.
void retranslate_tray_menu(const App& app);
// Sets the check marks from a "state" payload: `private` from settings.private_mode, the mode
// items from settings.dictation_mode (exactly the matching one, none when none matches).
// Members that are missing or of another type leave their marks alone.
void sync_tray_checks(const App& app, const nlohmann::ordered_json& state);

// Host listeners that keep the menu in step, registered once by the setup step.
void listen_lang_changed(const AppHandle& app);  // "lang-changed" -> retranslate_tray_menu
void listen_state(const AppHandle& app);         // "state" -> sync_tray_checks

// Update cycle: inserts the restart item at the top of the menu (once; nothing before the menu
// is built) and sets the icon's tooltip (skipped while no icon is shown).
void add_tray_restart_item(const App& app);
void set_tray_tooltip(const App& app, const std::string& text);

}  // namespace morvane
