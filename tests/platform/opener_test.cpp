#include <thread>

#include <gtest/gtest.h>

#include "platform/linux/opener.h"
#include "platform/sim/child_process.h"
#include "platform/sim/opener.h"
#include "support/temp_dir.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class LinuxOpenerTest : public ::testing::Test {
 protected:
  std::vector<std::string> command_lines() const {
    std::vector<std::string> lines;
    for (const auto& r : processes.spawned()) lines.push_back(r.command_line());
    return lines;
  }
  test::TempDir dir;
  FakeClock clock;
  sim::SimProcessLauncher processes{clock};
  linux_os::LinuxOpener opener{processes, clock, 2s};
};

TEST_F(LinuxOpenerTest, TargetsGoToXdgOpenAsOneArgument) {
  test::write_file(dir / "report.txt", "r");
  ASSERT_TRUE(opener.open_url("mailto:a@b.c?subject=x%20y&body=z"));
  ASSERT_TRUE(opener.open_folder(dir.path()));
  ASSERT_TRUE(opener.reveal(dir / "report.txt"));
  EXPECT_EQ(command_lines(), (std::vector<std::string>{"xdg-open mailto:a@b.c?subject=x%20y&body=z",
                                                       "xdg-open " + dir.path().string(),
                                                       "xdg-open " + dir.path().string()}));
  EXPECT_EQ(processes.spawned()[0].args.size(), 1u);
}

TEST_F(LinuxOpenerTest, RefusedOrMissingTargetsStartNothing) {
  EXPECT_FALSE(opener.open_url("--help"));
  EXPECT_FALSE(opener.open_url(""));
  EXPECT_FALSE(opener.open_url("https://x\n-y"));
  EXPECT_FALSE(opener.open_folder(dir / "missing"));
  EXPECT_FALSE(opener.reveal(dir / "deleted.txt"));
  EXPECT_TRUE(processes.spawned().empty());
}

TEST_F(LinuxOpenerTest, FailureReportedInTimeIsAnErrorAndASlowHandOverIsNot) {
  processes.script("xdg-open", {.exit_code = 3});
  Status failed = opener.open_url("https://example.org");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "xdg-open failed (exit code 3: a required tool could not be found)");

  processes.script("xdg-open", {.exit_code = 4, .runs_for = 60s});
  std::thread advancer([&] {
    clock.await_waiters(1);
    clock.advance(2s);
  });
  EXPECT_TRUE(opener.open_url("https://example.org"));  // still running at the limit
  advancer.join();

  processes.script("xdg-open", {.spawn_error = "cannot start xdg-open: No such file"});
  Status missing = opener.open_url("https://example.org");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "cannot start xdg-open: No such file");
}

TEST(SimOpener, RecordsWhatWasOpenedAndFailsLikeADesktop) {
  test::TempDir dir;
  test::write_file(dir / "a.txt", "a");
  sim::SimOpener opener;
  ASSERT_TRUE(opener.open_url("https://example.org"));
  ASSERT_TRUE(opener.reveal(dir / "a.txt"));
  EXPECT_FALSE(opener.reveal(dir / "gone.txt"));
  EXPECT_FALSE(opener.open_folder(dir / "gone"));
  opener.fail_with("no mail program");
  Status s = opener.open_url("mailto:x");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "no mail program");
  EXPECT_EQ(opener.calls(),
            (std::vector<sim::OpenCall>{{sim::OpenKind::Url, "https://example.org"},
                                        {sim::OpenKind::Reveal, (dir / "a.txt").string()}}));
}

}  // namespace
}  // namespace morvane
