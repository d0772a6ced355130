/*
 * Answers questions about programs by comparing executable names with fixed lists, and about
 * windows by asking AppWindows. The name checks are exact and case-sensitive, so they rely on
 * names that are already lower-case. The stop of a dictation uses them to pick the target window
 * and the mode, and the text injector uses terminal_paste to choose its keys. The list of running
 * programs is built separately, from the open windows, and carries a readable name taken from the
 * window title.
 */
#include "dictation/target_app.h"

#include <algorithm>

#include "util/unicode.h"

namespace morvane {

namespace {

// Executable names as the two desktops give them: the Windows file names and the names of the
// same programs' executables on Linux.
constexpr std::string_view kCodeApps[] = {
    "code.exe", "code - insiders.exe", "vscodium.exe", "cursor.exe", "windsurf.exe", "zed.exe",
    "devenv.exe", "studio64.exe", "fleet.exe", "notepad++.exe", "sublime_text.exe",
    "windowsterminal.exe", "wt.exe", "cmd.exe", "powershell.exe", "pwsh.exe", "wezterm-gui.exe",
    "alacritty.exe", "mintty.exe",
    // Linux
    "code", "code-insiders", "codium", "cursor", "windsurf", "zed", "zed-editor", "sublime_text",
    "pwsh", "wezterm-gui", "alacritty", "xterm", "gnome-terminal-server", "konsole", "kitty",
    "xfce4-terminal", "terminator", "tilix", "foot"};
// Compared with the start of the name, so one entry covers several launchers: "idea" matches both
// "idea64.exe" and "idea".
constexpr std::string_view kCodeAppPrefixes[] = {"idea",     "pycharm", "webstorm", "phpstorm",
                                                 "rider",    "clion",   "goland",   "rustrover",
                                                 "datagrip", "rubymine"};
// Terminal emulators that paste the clipboard with Ctrl+Shift+V.
constexpr std::string_view kClipboardKeyTerminals[] = {"gnome-terminal-server",
                                                       "konsole",
                                                       "kitty",
                                                       "xfce4-terminal",
                                                       "terminator",
                                                       "tilix",
                                                       "foot",
                                                       "alacritty",
                                                       "wezterm-gui",
                                                       "mate-terminal",
                                                       "lxterminal",
                                                       "qterminal",
                                                       "kgx",
                                                       "ptyxis-agent",
                                                       "terminology"};
// Terminal emulators without a clipboard key of their own.
constexpr std::string_view kTypingTerminals[] = {"xterm", "uxterm", "urxvt", "rxvt", "st"};
// This program and the desktop shells, which are no place to dictate into.
constexpr std::string_view kNotListed[] = {"morvane.exe", "morvane", "explorer.exe",
                                           "applicationframehost.exe"};

// Many programs put their own name last in the title, so the part after the last " - " is used:
// "notes.txt - Editor" gives "Editor". A title with nothing left after that, such as "Report - ",
// falls back to the executable name.
std::string display_name(std::string_view title, const std::string& exe) {
  size_t dash = title.rfind(" - ");
  if (dash != std::string_view::npos) title.remove_prefix(dash + 3);
  std::u32string chars = to_u32(title);
  auto white = [](char32_t c) { return is_whitespace(c); };
  auto begin = std::find_if_not(chars.begin(), chars.end(), white);
  // The backward search stops at begin, so a title of white space alone gives an empty range and
  // not one whose end lies before its start.
  auto end = std::find_if_not(chars.rbegin(), std::make_reverse_iterator(begin), white).base();
  std::string name = to_utf8(std::u32string(begin, end));
  return name.empty() ? exe : name;
}

}  // namespace

// The rule is returned as a copy, so the caller can use it after releasing the main lock. Where
// two rules name the same program, the earlier one wins.
std::optional<AppRule> find_app_rule(const DataStore& store,
                                     const std::optional<std::string>& exe) {
  if (!exe || !store.settings.app_rules_on) return std::nullopt;
  for (const AppRule& rule : store.app_rules) {
    if (rule.exe == *exe) return rule;
  }
  return std::nullopt;
}

bool is_code_or_terminal_app(std::string_view exe) {
  for (std::string_view name : kCodeApps) {
    if (exe == name) return true;
  }
  for (std::string_view prefix : kCodeAppPrefixes) {
    if (exe.starts_with(prefix)) return true;
  }
  return false;
}

// No value means that the ordinary Ctrl+V is used. That includes the Windows consoles:
// "windowsterminal.exe" counts as a terminal for the "code" mode but is in neither list here.
std::optional<TerminalPaste> terminal_paste(std::string_view exe) {
  for (std::string_view name : kClipboardKeyTerminals) {
    if (exe == name) return TerminalPaste::CtrlShiftV;
  }
  for (std::string_view name : kTypingTerminals) {
    if (exe == name) return TerminalPaste::Type;
  }
  return std::nullopt;
}

bool is_own_program(std::string_view exe) {
  // Relies on this program's two names staying first in kNotListed; the entries after them are
  // desktop shells.
  return exe == kNotListed[0] || exe == kNotListed[1];
}

bool is_no_text_target(AppWindows& windows, WindowHandle window) {
  // A missing window is not reported as a place without a text field, so a caller that cares has
  // to test for it, as resolve_target does with its own check for kNoWindow.
  if (window == kNoWindow) return false;
  return windows.window_kind(window) != WindowKind::Ordinary;
}

std::vector<RunningApp> list_running_apps(AppWindows& windows) {
  std::vector<RunningApp> apps;
  for (const TopLevelWindow& w : windows.top_level_windows()) {
    if (!w.visible || w.title.empty() || w.exe.empty()) continue;
    if (std::find(std::begin(kNotListed), std::end(kNotListed), w.exe) != std::end(kNotListed)) {
      continue;
    }
    // Windows come in the platform's order and later ones of a listed program are dropped, so a
    // program with three windows is listed once, under the title of the first.
    bool listed =
        std::any_of(apps.begin(), apps.end(), [&](const RunningApp& a) { return a.exe == w.exe; });
    if (!listed) apps.push_back({w.exe, display_name(w.title, w.exe)});
  }
  // The sort is stable: names that differ just in case, such as "Notes" and "notes", compare equal
  // and keep the order of their windows.
  std::stable_sort(apps.begin(), apps.end(), [](const RunningApp& a, const RunningApp& b) {
    return cmp_case_insensitive(a.name, b.name) < 0;
  });
  return apps;
}

nlohmann::ordered_json running_apps_json(const std::vector<RunningApp>& apps) {
  // Starts as an array because a default JSON value is null; with no programs the result is then
  // [] and not null.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const RunningApp& app : apps) list.push_back({{"exe", app.exe}, {"name", app.name}});
  return list;
}

std::strong_ordering cmp_case_insensitive(std::string_view a, std::string_view b) {
  // In UTF-8 the byte order is also the order of code points, so Latin names come before Cyrillic
  // ones.
  return to_lower(a) <=> to_lower(b);
}

}  // namespace morvane
