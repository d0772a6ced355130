/*
 * Decides whether a page's command goes to the host's dispatcher, to a built-in family or nowhere.
 * default_window_capability() expands the family table into a map keyed by full command name, and
 * check_command_access() looks a command up there, testing refusals before grants. A grant applies
 * when both its context (local or remote) and one of its labels fit the caller. A command without
 * a fitting grant is refused, except for the local pages' own commands while those are left
 * unchecked.
 */
#include "web/command_access.h"

#include <algorithm>
#include <array>

namespace morvane {

namespace {

constexpr std::array<std::string_view, 5> kWindowLabels = {"badge", "callprompt", "indicator",
                                                           "main", "restart"};

struct Family {
  std::string_view name;
  std::vector<std::string_view> commands;
  int entries;  // the event and window families hold every grant twice
};

const std::vector<Family>& granted_families() {
  static const std::vector<Family> families = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "version", "framework_version"},
       1},
      {"event", {"emit", "emit_to", "listen", "unlisten"}, 2},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}, 1},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"},
       1},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"},
       1},
      {"resources", {"close"}, 1},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"},
       1},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"},
       1},
      {"window",
       {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
        "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
        "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
        "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
        "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
        "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
        "scale_factor",       "scene_identifier",   "theme",           "title"},
       2},
  };
  return families;
}

constexpr std::string_view kPluginPrefix = "plugin:";

// Glob with "*" as any run of characters.
bool glob_match(std::string_view pattern, std::string_view text) {
  // Text before the first star must match literally; the rest of the pattern is then tried at each
  // later position, recursing for further stars. For "a*c" and "abbc", "c" is tried against "bbc",
  // "bc" and "c", and the last one matches. The loop includes text.size() so that a star can also
  // take everything up to the end: "a*" matches "a".
  size_t star = pattern.find('*');
  if (star == std::string_view::npos) return pattern == text;
  std::string_view head = pattern.substr(0, star);
  if (text.substr(0, head.size()) != head) return false;
  std::string_view rest = pattern.substr(star + 1);
  for (size_t i = head.size(); i <= text.size(); ++i) {
    if (glob_match(rest, text.substr(i))) return true;
  }
  return false;
}

bool context_matches(const GrantEntry& entry, const PageOrigin& origin) {
  // A local entry never admits a remote page, nor a remote entry a local one; the pattern is read
  // only for remote entries.
  if (entry.local) return origin.local;
  return !origin.local && glob_match(entry.remote_pattern, origin.address);
}

// Labels are compared whole, not as globs, so a "*" here would match only a window with that very
// label. An empty list matches nothing.
bool label_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [label](const std::string& p) { return p == label; });
}

}  // namespace

// Builds keys such as "plugin:event|listen", which gets two equal entries; the second does not
// change the outcome, since the first match decides. The entry keeps its default local context and
// has no web view labels, so access rests on the window label. Refusals stay empty.
WindowCapability default_window_capability() {
  WindowCapability rule;
  GrantEntry entry;
  entry.windows.assign(kWindowLabels.begin(), kWindowLabels.end());
  for (const Family& family : granted_families()) {
    for (std::string_view command : family.commands) {
      std::string key =
          std::string(kPluginPrefix) + std::string(family.name) + "|" + std::string(command);
      rule.grants[key] = std::vector<GrantEntry>(family.entries, entry);
    }
  }
  return rule;
}

CommandAccess check_command_access(const WindowCapability& rule, std::string_view command,
                                   std::string_view window, std::string_view webview,
                                   const PageOrigin& origin) {
  bool builtin = command.substr(0, kPluginPrefix.size()) == kPluginPrefix;
  // This return comes before both maps are read, so a refusal listed for an own command has no
  // effect on local pages unless own_commands_checked is set.
  if (!builtin && origin.local && !rule.own_commands_checked) return CommandAccess::Dispatch;

  // Refusals win over grants and look only at the context: their window and web view lists are not
  // consulted, so one refusal holds in every window.
  if (auto refused = rule.refusals.find(command); refused != rule.refusals.end()) {
    for (const GrantEntry& entry : refused->second) {
      if (context_matches(entry, origin)) return CommandAccess::Refused;
    }
  }
  auto granted = rule.grants.find(command);
  if (granted == rule.grants.end()) return CommandAccess::Refused;
  for (const GrantEntry& entry : granted->second) {
    // One fitting label is enough, the web view's or the window's. Under the default rule
    // "plugin:path|join" from a local page in "main" is Builtin, and from a window labelled
    // "other" it is Refused.
    if (context_matches(entry, origin) &&
        (label_matches(entry.webviews, webview) || label_matches(entry.windows, window))) {
      return builtin ? CommandAccess::Builtin : CommandAccess::Dispatch;
    }
  }
  return CommandAccess::Refused;
}

std::string acl_refusal(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string command_not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

}  // namespace morvane
