#include "text/app_targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

AppTarget target(const std::string& alias) {
  return new_app_target(alias, {alias}, alias);
}

std::optional<std::string> installed_name(std::string_view spoken,
                                          const std::vector<AppTarget>& targets) {
  std::optional<AppTarget> best = match_installed_app(spoken, targets);
  return best ? std::optional<std::string>(best->name) : std::nullopt;
}

TEST(MatchInstalledApp, FindsBuiltInTargetsBySound) {
  struct Case {
    const char* spoken;
    std::optional<std::string> name;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"калькулятор", "Калькулятор"},
           {"calculator", "Калькулятор"},
           {"блокнот", "Блокнот"},
           {"notepad", "Блокнот"},
           {"пейнт", "Paint"},
           {"командная строка", "Терминал"},
           {"task manager", "Диспетчер задач"},
           {"фотошоп", std::nullopt},
           {"a", std::nullopt},   // a sound key under two characters matches nothing
           {"!!", std::nullopt},  // an empty one neither
       }) {
    EXPECT_EQ(installed_name(c.spoken, builtin_targets()), c.name) << c.spoken;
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

TEST(MatchRunningApp, MatchesTitleNameOrExecutableStem) {
  const std::vector<AppWindow> windows = {
      {"Безымянный", "", 1},  // unreadable executable: its empty key is no candidate
      {"Google Chrome", "chrome.exe", 2},
      {"Чат", "telegram.exe.exe", 3},
  };
  struct Case {
    const char* spoken;
    WindowHandle hwnd;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"хром", 2},      // by the executable stem
           {"телеграм", 3},  // every trailing ".exe" removed
           {"чат", 3},       // by the name
           {"фотошоп", kNoWindow},
       }) {
    std::optional<AppWindow> best = match_running_app(c.spoken, windows);
    EXPECT_EQ(best ? best->hwnd : kNoWindow, c.hwnd) << c.spoken;
  }
}

class StartMenuScan : public ::testing::Test {
 protected:
  void shortcut(const fs::path& path) { test::write_file(dir_.path() / path, "lnk"); }

  std::vector<std::string> scanned(const std::vector<fs::path>& folders) {
    std::vector<AppTarget> all = build_app_targets(folders);
    std::vector<std::string> names;
    for (size_t i = builtin_targets().size(); i < all.size(); ++i) {
      EXPECT_EQ(all[i].aliases, std::vector<std::string>{all[i].name});
      names.push_back(all[i].name);
    }
    return names;
  }

  test::TempDir dir_;
};

TEST_F(StartMenuScan, FindsShortcutsThreeFoldersDeepWithoutHelpers) {
  shortcut("root/Editor.lnk");
  shortcut("root/Viewer.LNK");
  shortcut("root/notes.txt");
  shortcut("root/Uninstall Foo.lnk");
  shortcut("root/Foo Help.lnk");
  shortcut("root/README.lnk");
  shortcut("root/Удалить Foo.lnk");
  shortcut("root/one/two/three/Deep.lnk");
  shortcut("root/one/two/three/four/TooDeep.lnk");
  shortcut("elsewhere/Linked.lnk");
  fs::create_directory_symlink(dir_.path() / "elsewhere", dir_.path() / "root/linked");

  std::vector<std::string> names = scanned({dir_.path() / "root", dir_.path() / "missing"});
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Deep", "Editor", "Viewer"}));

  std::optional<AppTarget> deep =
      match_installed_app("deep", build_app_targets({dir_.path() / "root"}));
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->launch, (dir_.path() / "root/one/two/three/Deep.lnk").string());
}

TEST_F(StartMenuScan, BuiltInsWinTiesThenFoldersInOrder) {
  shortcut("machine/Foo Bar.lnk");
  shortcut("user/Foo Baz.lnk");
  shortcut("user/Notepad.lnk");
  std::vector<AppTarget> all = build_app_targets({dir_.path() / "machine", dir_.path() / "user"});
  EXPECT_EQ(installed_name("foo", all), "Foo Bar");
  EXPECT_EQ(installed_name("notepad", all), "Блокнот");
}

}  // namespace
}  // namespace morvane
