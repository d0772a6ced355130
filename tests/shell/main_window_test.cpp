// The window "main": shown, restored and focused on request and on a second start; a close
// request only hides it.
#include "app/main_window.h"
#include "platform/sim/single_instance.h"
#include "shell/harness.h"

namespace morvane::test {
namespace {

using MainWindow = ShellTest;

// Tests compare the whole request log with this list, so a missing, repeated or reordered request
// fails them.
const std::vector<std::string> kShowMain = {"show main", "unminimize main", "set_focus main"};

TEST_F(MainWindow, ShowRestoresAndFocusesIt) {
  // A second visible window holds the focus first; otherwise the last check could not show that
  // the focus moved away from it to main.
  ASSERT_TRUE(windows_.create({.label = "restart", .visible = true}).ok());  // has the focus
  windows_.clear_requests();
  show_main_window(*app_);
  EXPECT_EQ(windows_.requests(), kShowMain);
  auto main = windows_.record("main");
  EXPECT_TRUE(main->visible && !main->minimized && main->focused);
  EXPECT_FALSE(windows_.record("restart")->focused);
}

TEST_F(MainWindow, EveryRequestIsMadeWhenOneFailsAndNoneWithoutTheWindow) {
  // A refused "show" must not stop the two requests after it, so the full list is expected even
  // though each of them fails.
  windows_.fail_requests_with("refused");
  show_main_window(*app_);
  EXPECT_EQ(windows_.requests(), kShowMain);

  windows_.fail_requests_with("");
  ASSERT_TRUE(windows_.close("main").ok());
  // Drops the earlier requests, so an empty log afterwards means that nothing was asked for the
  // missing window.
  windows_.clear_requests();
  show_main_window(*app_);
  EXPECT_TRUE(windows_.requests().empty());
}

TEST_F(MainWindow, ClosingMainHidesItAndOtherWindowsClose) {
  windows_.set_window_event_handler([this](WindowEvent& e) { on_window_event(*app_, e); });
  show_main_window(*app_);
  ASSERT_TRUE(windows_.create({.label = "restart"}).ok());
  windows_.request_close("main");
  windows_.request_close("restart");
  // Asserted first because the next line dereferences the record, which needs the window to exist.
  ASSERT_TRUE(windows_.exists("main"));
  EXPECT_FALSE(windows_.record("main")->visible);
  EXPECT_FALSE(windows_.exists("restart"));
  show_main_window(*app_);  // the same window again
  EXPECT_TRUE(windows_.record("main")->visible);
}

TEST_F(MainWindow, ASecondStartShowsTheRunningCopysMainWhateverItsArguments) {
  // Both instances share one host, so the second acquire finds the first and its arguments reach
  // on_second.
  auto session = std::make_shared<sim::SimInstanceHost>();
  sim::SimSingleInstance first(session), second(session);
  auto on_second = [this](InstanceArgs a) { on_second_instance(app_, a.args, a.working_dir); };
  ASSERT_EQ(first.acquire("app.morvane.desktop", {{"morvane"}, "/"}, on_second).value(),
            InstanceRole::Primary);
  Result<InstanceRole> role =
      second.acquire("app.morvane.desktop", {{"morvane", "--background"}, "/tmp"}, nullptr);
  EXPECT_EQ(role.value(), InstanceRole::Secondary);
  // Checked without waiting: the first copy's callback has already run when the second acquire
  // returns.
  EXPECT_EQ(windows_.requests(), kShowMain);
  EXPECT_TRUE(windows_.record("main")->focused);
}

}  // namespace
}  // namespace morvane::test
