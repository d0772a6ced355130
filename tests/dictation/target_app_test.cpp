/*
 * Checks the decisions made from the program or window a dictation is aimed at: which running
 * programs to list, which rule applies, whether it is a code editor or terminal, and whether the
 * window can take text at all. Windows come from a simulated list or are given a kind directly,
 * and the rules sit in a plain store, so no real desktop is involved.
 */
#include "dictation/target_app.h"

#include <gtest/gtest.h>

#include "platform/sim/app_windows.h"

namespace morvane {
namespace {

TEST(RunningApps, OneEntryPerProgramNamedByTitleSortedByName) {
  // A name is the part of the title after the last " - ", so "Inbox - mail - Outlook" gives
  // "Outlook". A title of spaces falls back to the exe name, while an empty title, an empty exe or
  // a hidden window drops the entry.
  sim::SimAppWindows windows;
  windows.set_windows({
      {1, "Report.docx - Word", true, "winword.exe"},
      {2, "Inbox - mail - Outlook", true, "outlook.exe"},
      {3, "   ", true, "blank.exe"},
      {4, "Second - Word", true, "winword.exe"},  // the first window of a program names it
      {5, "Morvane", true, "morvane.exe"},
      {6, "Program Manager", true, "explorer.exe"},
      {7, "Calculator", true, "applicationframehost.exe"},
      {8, "Hidden", false, "hidden.exe"},
      {9, "", true, "untitled.exe"},
      {10, "No process", true, ""},
      {11, "ärger", true, "umlaut"},
      {12, "Zed", true, "zed"},
      {13, "morvane", true, "morvane"},
  });
  std::vector<RunningApp> expected = {{"blank.exe", "blank.exe"},
                                      {"outlook.exe", "Outlook"},
                                      {"winword.exe", "Word"},
                                      {"zed", "Zed"},
                                      {"umlaut", "ärger"}};  // compared as lower-case bytes
  EXPECT_EQ(list_running_apps(windows), expected);
  EXPECT_EQ(running_apps_json({{"a.exe", "A"}}).dump(), R"([{"exe":"a.exe","name":"A"}])");
}

TEST(FindAppRule, ExactNameWhileRulesAreOn) {
  DataStore store;
  // The differently cased rule comes first on purpose: a lookup that ignored case would return
  // "Upper". Among exact duplicates the earliest wins.
  store.app_rules = {{"Notepad.exe", "Upper"}, {"notepad.exe", "First"}, {"notepad.exe", "Second"}};
  EXPECT_EQ(find_app_rule(store, "notepad.exe")->name, "First");
  EXPECT_EQ(find_app_rule(store, "NOTEPAD.EXE"), std::nullopt);
  EXPECT_EQ(find_app_rule(store, std::nullopt), std::nullopt);
  store.settings.app_rules_on = false;
  EXPECT_EQ(find_app_rule(store, "notepad.exe"), std::nullopt);
}

TEST(CodeApps, ByNameOrPrefix) {
  for (std::string_view exe : {"code.exe", "idea64.exe", "pycharm64.exe", "rider64.exe",
                               "windowsterminal.exe", "code", "gnome-terminal-server"}) {
    EXPECT_TRUE(is_code_or_terminal_app(exe)) << exe;
  }
  // "codeium.exe" shows that "code" is not matched as a bare prefix, and "Code.exe" that callers
  // must pass lower-case names.
  for (std::string_view exe : {"codeium.exe", "winword.exe", "", "Code.exe"}) {
    EXPECT_FALSE(is_code_or_terminal_app(exe)) << exe;
  }
}

TEST(NoTextTarget, DesktopTaskbarAndFileViews) {
  sim::SimAppWindows windows;
  windows.set_kind(1, WindowKind::Desktop);
  windows.set_kind(2, WindowKind::Taskbar);
  windows.set_kind(3, WindowKind::FileView);
  EXPECT_TRUE(is_no_text_target(windows, 1));
  EXPECT_TRUE(is_no_text_target(windows, 2));
  EXPECT_TRUE(is_no_text_target(windows, 3));
  // Window 4 was given no kind; it and kNoWindow both count as possible text targets, so only a
  // recognised kind rules one out.
  EXPECT_FALSE(is_no_text_target(windows, 4));
  EXPECT_FALSE(is_no_text_target(windows, kNoWindow));
}

}  // namespace
}  // namespace morvane
