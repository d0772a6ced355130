// Which program a dictation goes into: finding the per-application rule for a program, telling
// code editors and terminals, telling places where typed text cannot go, and listing the
// programs that have open windows (for the rules page).
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app_windows.h"
#include "store/data_store.h"

namespace morvane {

struct RunningApp {
  std::string exe;   // lower-case executable file name
  std::string name;  // display name
  bool operator==(const RunningApp&) const = default;
};

// The first rule whose exe equals the name byte for byte; none without a name or while the
// setting app_rules_on is off. The caller holds the main lock.
std::optional<AppRule> find_app_rule(const DataStore& store, const std::optional<std::string>& exe);

// Code editors, development environments and terminals, by executable name.
bool is_code_or_terminal_app(std::string_view exe);

// How a terminal takes pasted text: its own clipboard key (Ctrl+Shift+V), or none (xterm pastes
// only the primary selection), in which case the text is typed.
enum class TerminalPaste { CtrlShiftV, Type };
// The terminals among the programs, by executable name; none for any other program.
std::optional<TerminalPaste> terminal_paste(std::string_view exe);

// This program's own executable names: its windows never receive a dictation.
bool is_own_program(std::string_view exe);

// The desktop, a taskbar, or a file manager's file view without a caret.
bool is_no_text_target(AppWindows& windows, WindowHandle window);

// One entry per program with a visible, titled window (the first window of a program names it),
// without this program and the desktop's own shells, sorted by display name.
std::vector<RunningApp> list_running_apps(AppWindows& windows);
nlohmann::ordered_json running_apps_json(const std::vector<RunningApp>& apps);

// Both texts fully lower-cased, then compared byte by byte.
std::strong_ordering cmp_case_insensitive(std::string_view a, std::string_view b);

}  // namespace morvane
