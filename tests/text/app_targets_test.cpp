#include "text/app_targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace morvane {
namespace {

AppTarget target(const std::string& alias) {
  return new_app_target(alias, {alias}, alias);
}

std::optional<std::string> installed_name(std::string_view spoken,
                                          const std::vector<AppTarget>& targets) {
  std::optional<AppTarget> best = match_installed_app(spoken, targets);
  return best ? std::optional<std::string>(best->name) : std::nullopt;
}

InstalledApp app(const std::string& id, const std::string& name,
                 std::vector<std::string> categories = {},
                 std::vector<std::string> other_names = {}) {
  return {id, name, std::move(other_names), std::move(categories)};
}

// One installed application for each standard one.
std::vector<InstalledApp> standard_installed() {
  return {app("editor", "Editor", {"Utility", "TextEditor"}),
          app("calc", "Calc", {"Calculator"}),
          app("files", "Files", {"FileManager"}),
          app("settings", "Control", {"Settings"}),
          app("monitor", "Monitor", {"System", "Monitor"}),
          app("draw", "Draw", {"RasterGraphics"}),
          app("term", "Term", {"TerminalEmulator"})};
}

TEST(MatchInstalledApp, FindsBuiltInTargetsBySound) {
  struct Case {
    const char* spoken;
    std::optional<std::string> name;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"калькулятор", "Калькулятор"},
           {"calculator", "Калькулятор"},
           {"блокнот", "Текстовый редактор"},
           {"notepad", "Текстовый редактор"},
           {"текстовый редактор", "Текстовый редактор"},
           {"пейнт", "Графический редактор"},
           {"командная строка", "Терминал"},
           {"task manager", "Системный монитор"},
           {"проводник", "Файлы"},
           {"фотошоп", std::nullopt},
           {"a", std::nullopt},   // a sound key under two characters matches nothing
           {"!!", std::nullopt},  // an empty one neither
       }) {
    EXPECT_EQ(installed_name(c.spoken, builtin_targets(standard_installed())), c.name) << c.spoken;
  }
}

// Candidate keys here are their own spelling (no letter of them is folded).
TEST(MatchInstalledApp, AcceptsEditsByCandidateLength) {
  struct Case {
    const char* candidate;
    const char* spoken;
    bool found;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"bark", "bart", true},         // four characters: one edit
           {"bark", "bams", false},        // but not two
           {"barkman", "bartmat", true},   // seven: two edits
           {"barkman", "bartmis", false},  // but not three
           {"bak", "bat", false},          // three: no edits at all
           {"bak", "ba", true},            // a prefix relation
           {"bak", "bakt", true},          // either way round
           {"starbark", "bark", true},     // containment of a key of four or more
           {"starbak", "bak", false},      // but not of a shorter one
       }) {
    EXPECT_EQ(match_installed_app(c.spoken, {target(c.candidate)}).has_value(), c.found)
        << c.candidate << " / " << c.spoken;
  }
}

TEST(MatchInstalledApp, StrictlyBetterScoreWinsAndTiesKeepTheEarlierEntry) {
  // "barkt" is a prefix match (1), "bark" an exact one (0): the later exact match wins.
  EXPECT_EQ(installed_name("bark", {target("barkt"), target("bark")}), "bark");
  // Two prefix matches: the first in list order.
  EXPECT_EQ(installed_name("bar", {target("barkt"), target("barks")}), "barkt");
  // Within one entry every alias is tried.
  AppTarget two = new_app_target("Two", {"zzzz", "bark"}, "two");
  EXPECT_EQ(installed_name("bark", {target("barkt"), two}), "Two");
}

TEST(MatchRunningApp, MatchesTitleNameOrExecutable) {
  const std::vector<AppWindow> windows = {
      {"Безымянный", "", 1},  // unreadable executable: its empty key is no candidate
      {"Google Chrome", "chrome", 2},
      {"Чат", "telegram-desktop", 3},
  };
  struct Case {
    const char* spoken;
    WindowHandle window;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"хром", 2},      // by the executable name
           {"телеграм", 3},  // a prefix of it
           {"чат", 3},       // by the name
           {"фотошоп", kNoWindow},
       }) {
    std::optional<AppWindow> best = match_running_app(c.spoken, windows);
    EXPECT_EQ(best ? best->window : kNoWindow, c.window) << c.spoken;
  }
}

TEST(BuildAppTargets, StandardAppsOpenTheFirstAppOfTheirCategory) {
  std::vector<AppTarget> all = build_app_targets({
      app("gedit.desktop", "Gedit", {"Utility", "TextEditor"}),
      app("kate.desktop", "Kate", {"TextEditor"}),
      app("calc.desktop", "Calculator", {"Utility", "Calculator"}, {"Калькулятор"}),
  });
  ASSERT_EQ(all.size(), 5u);  // two standard apps (no file manager and so on), then the three
  EXPECT_EQ(all[0], new_app_target("Текстовый редактор",
                                   {"текстовый редактор", "text editor", "блокнот", "notepad"},
                                   "gedit.desktop"));
  EXPECT_EQ(all[1].name, "Калькулятор");
  EXPECT_EQ(all[1].launch, "calc.desktop");
  EXPECT_EQ(all[4], new_app_target("Calculator", {"Calculator", "Калькулятор"}, "calc.desktop"));
  EXPECT_EQ(installed_name("проводник", all), std::nullopt);
  // Standard apps come first, so they win ties.
  EXPECT_EQ(installed_name("calculator", all), "Калькулятор");
  EXPECT_EQ(match_installed_app("kate", all)->launch, "kate.desktop");
}

TEST(BuildAppTargets, LeavesOutUninstallersHelpAndReadMe) {
  std::vector<std::string> names;
  for (const AppTarget& t : build_app_targets({
           app("a", "Editor"),
           app("b", "Uninstall Foo"),
           app("c", "Foo Help"),
           app("d", "README"),
           app("e", "Удалить Foo"),
           app("f", "Viewer", {}, {"Просмотр", "Viewer"}),
       })) {
    names.push_back(t.name);
    if (t.name == "Viewer") {
      EXPECT_EQ(t.aliases, (std::vector<std::string>{"Viewer", "Просмотр"}));
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Editor", "Viewer"}));
}

}  // namespace
}  // namespace morvane
