/*
 * Checks the rule that decides whether a page may call a command. default_window_capability
 * supplies the rule, and check_command_access weighs it against the command name, the calling
 * window and the page's origin, answering Dispatch, Builtin or Refused. The first test pins the
 * contents of the default rule, the second runs a table of calls through it, and the third edits
 * its own copy to bring refusals and remote grants into play. The last one fixes the wording of
 * two rejection texts.
 */
#include <gtest/gtest.h>

#include <map>

#include "web/command_access.h"

namespace morvane {
namespace {

TEST(CommandAccessRule, GrantsNinetyTwoBuiltInCommandsOfNineFamilies) {
  WindowCapability rule = default_window_capability();
  EXPECT_EQ(rule.grants.size(), 92u);
  EXPECT_TRUE(rule.refusals.empty());
  EXPECT_FALSE(rule.own_commands_checked);
  std::map<std::string, int> per_family;
  for (const auto& [key, entries] : rule.grants) {
    // Cuts the family out of a key: "plugin:" takes 7 characters, so "plugin:window|title" has its
    // bar at 13 and yields the 6 characters "window".
    std::string family = key.substr(7, key.find('|') - 7);
    ++per_family[family];
    EXPECT_EQ(entries.size(), family == "event" || family == "window" ? 2u : 1u) << key;
    for (const GrantEntry& entry : entries) {
      EXPECT_EQ(entry.windows,
                (std::vector<std::string>{"badge", "callprompt", "indicator", "main", "restart"}));
      EXPECT_TRUE(entry.local);
      EXPECT_TRUE(entry.webviews.empty());
    }
  }
  // Comparing the whole map also catches a family that is new or missing. The numbers add up to
  // the 92 checked above, so a new grant changes both places.
  EXPECT_EQ(per_family, (std::map<std::string, int>{{"app", 8},
                                                    {"event", 4},
                                                    {"image", 5},
                                                    {"menu", 22},
                                                    {"path", 8},
                                                    {"resources", 1},
                                                    {"tray", 12},
                                                    {"webview", 4},
                                                    {"window", 28}}));
}

// Names without the "plugin:" prefix are dispatched for a local page even when the command or the
// window is unknown. Prefixed names need a grant that fits the window, and a name lacking the bar
// is refused.
TEST(CommandAccessRule, DecidesEachCallByNameWindowAndOrigin) {
  WindowCapability rule = default_window_capability();
  PageOrigin local{true, ""};
  PageOrigin remote{false, "http://127.0.0.1:9999"};
  struct Case {
    std::string command, window;
    PageOrigin origin;
    CommandAccess expected;
  } cases[] = {
      {"get_state", "main", local, CommandAccess::Dispatch},
      {"meeting_toggle_cmd", "callprompt", local, CommandAccess::Dispatch},
      {"no_such_command", "indicator", local, CommandAccess::Dispatch},
      {"get_state", "elsewhere", local, CommandAccess::Dispatch},
      {"plugin:window|title", "indicator", local, CommandAccess::Builtin},
      {"plugin:event|listen", "restart", local, CommandAccess::Builtin},
      {"plugin:window|set_size", "main", local, CommandAccess::Refused},
      {"plugin:window|show", "main", local, CommandAccess::Refused},
      {"plugin:updater|check", "main", local, CommandAccess::Refused},
      {"plugin:event|listen", "elsewhere", local, CommandAccess::Refused},
      {"plugin:window", "main", local, CommandAccess::Refused},
      {"get_state", "main", remote, CommandAccess::Refused},
      {"plugin:event|listen", "main", remote, CommandAccess::Refused},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_command_access(rule, c.command, c.window, c.window, c.origin), c.expected)
        << c.command << " from " << c.window << (c.origin.local ? " (local)" : " (remote)");
  }
}

TEST(CommandAccessRule, RefusalsAndRemoteGrantsApplyWhenConfigured) {
  WindowCapability rule = default_window_capability();
  GrantEntry remote_entry;
  remote_entry.windows = {"main"};
  remote_entry.local = false;
  remote_entry.remote_pattern = "https://*.example.org/*";
  // Appended to the key's list, so entries already there keep working beside the remote one.
  rule.grants["plugin:app|name"].push_back(remote_entry);
  rule.refusals["plugin:app|version"] = {GrantEntry{{"main"}, {}, true, ""}};

  // The pattern's first star takes "docs" and its second takes "page"; the other address differs
  // in its domain and fits nowhere.
  PageOrigin trusted{false, "https://docs.example.org/page"};
  PageOrigin other{false, "https://example.com/page"};
  EXPECT_EQ(check_command_access(rule, "plugin:app|name", "main", "main", trusted),
            CommandAccess::Builtin);
  EXPECT_EQ(check_command_access(rule, "plugin:app|name", "main", "main", other),
            CommandAccess::Refused);
  EXPECT_EQ(check_command_access(rule, "plugin:app|version", "main", "main", PageOrigin{}),
            CommandAccess::Refused);
  rule.own_commands_checked = true;
  // No grant names get_state, so once the program's own commands are checked too, it is refused.
  EXPECT_EQ(check_command_access(rule, "get_state", "main", "main", PageOrigin{}),
            CommandAccess::Refused);
}

TEST(CommandAccessRule, RejectionTexts) {
  EXPECT_EQ(acl_refusal("plugin:window|set_size"),
            "Command plugin:window|set_size not allowed by ACL");
  EXPECT_EQ(command_not_found("x"), "Command x not found");
}

}  // namespace
}  // namespace morvane
