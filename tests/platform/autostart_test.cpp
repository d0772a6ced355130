/*
 * Checks how starting at login is switched on and off, on Linux through a desktop entry file and
 * in the simulation through kept state. The Linux tests work in a temporary folder and compare the
 * file's exact text, so a change to the entry's format has to be made here as well. The command
 * quoting, the file name and the choice of folder are tested as separate functions, without
 * touching the user's real settings.
 */
#include <gtest/gtest.h>

#include "fake_env.h"
#include "platform/linux/autostart.h"
#include "platform/sim/autostart.h"
#include "support/temp_dir.h"

namespace morvane {
namespace {

TEST(DesktopExec, WordsAreQuotedAndEscapedAsTheDesktopEntryRulesAsk) {
  struct Case {
    std::vector<std::string> command;
    std::string exec;
  };
  // The third case in steps: /a/$x"q\z is first quoted and escaped to "/a/\$x\"q\\z", then each
  // backslash is doubled, which gives "/a/\\$x\\"q\\\\z". A percent sign is doubled because a
  // single one starts a field code, and an empty argument needs quotes to remain an argument at
  // all.
  for (const Case& c : {
           Case{{"/usr/bin/morvane", "--background"}, "/usr/bin/morvane --background"},
           Case{{"/opt/My App/morvane"}, "\"/opt/My App/morvane\""},
           // A quote, a dollar and a backslash are escaped inside quotes; the string value then
           // doubles every backslash.
           Case{{"/a/$x\"q\\z"}, "\"/a/\\\\$x\\\\\"q\\\\\\\\z\""},
           Case{{"/bin/x", "100%"}, "/bin/x 100%%"},
           Case{{"/bin/x", ""}, "/bin/x \"\""},
           Case{{"/bin/x", "a;rm -rf ~"}, "/bin/x \"a;rm -rf ~\""},
       }) {
    Result<std::string> exec = linux_os::desktop_exec_value(c.command);
    ASSERT_TRUE(exec);
    EXPECT_EQ(*exec, c.exec);
  }
  // A line break is refused, since an entry's value ends with its line.
  EXPECT_FALSE(linux_os::desktop_exec_value({"/bin/x", "line\nbreak"}));
}

class LinuxAutostartTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  linux_os::LinuxAutostart autostart{
      {"app.morvane.desktop", "Morvane", "/opt/Morvane App/morvane", {"--background"}},
      dir / "autostart"};
};

TEST_F(LinuxAutostartTest, EnableWritesTheEntryAndDisableRemovesIt) {
  // The fallback is the opposite of the expected value, so a query that fails also fails the
  // check.
  EXPECT_EQ(autostart.is_enabled().value_or(true), false);
  ASSERT_TRUE(autostart.enable());
  EXPECT_EQ(autostart.is_enabled().value_or(false), true);
  EXPECT_EQ(autostart.file(), dir / "autostart" / "app.morvane.desktop");
  EXPECT_EQ(test::read_file(autostart.file()),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Morvane\n"
            "Exec=\"/opt/Morvane App/morvane\" --background\nTerminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  ASSERT_TRUE(autostart.disable());
  EXPECT_EQ(autostart.is_enabled().value_or(true), false);
  EXPECT_TRUE(autostart.disable());  // already gone: no error
}

// Earlier versions named the entry "app.morvane.desktop.desktop": it still counts, enabling
// replaces it and disabling removes it, so the program never starts twice at login.
TEST_F(LinuxAutostartTest, AnEntryUnderTheEarlierNameCountsAndIsReplaced) {
  const std::filesystem::path earlier = dir / "autostart" / "app.morvane.desktop.desktop";
  test::write_file(earlier, "[Desktop Entry]\nExec=x\n");
  EXPECT_EQ(autostart.is_enabled().value_or(false), true);
  ASSERT_TRUE(autostart.enable());
  // Both files left in place would be two entries for the same program.
  EXPECT_FALSE(std::filesystem::exists(earlier));
  EXPECT_TRUE(std::filesystem::exists(autostart.file()));

  // Now both names exist at once, and one disable() has to remove the two files.
  test::write_file(earlier, "[Desktop Entry]\nExec=x\n");
  ASSERT_TRUE(autostart.disable());
  EXPECT_FALSE(std::filesystem::exists(earlier) || std::filesystem::exists(autostart.file()));
  EXPECT_EQ(autostart.is_enabled().value_or(true), false);
}

TEST(DesktopFileName, AddsTheSuffixOnce) {
  EXPECT_EQ(linux_os::desktop_file_name("app.morvane.desktop"), "app.morvane.desktop");
  // A name that already ends in ".desktop" is kept, as above; other names get the suffix.
  EXPECT_EQ(linux_os::desktop_file_name("org.example.Tool"), "org.example.Tool.desktop");
}

TEST_F(LinuxAutostartTest, AnEntryTheDesktopHidCountsAsDisabled) {
  // Either key alone turns the entry off even though its file exists, so is_enabled() has to read
  // the file and not just look for it.
  for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
    test::write_file(autostart.file(), std::string("[Desktop Entry]\nExec=x\n") + line + "\n");
    EXPECT_EQ(autostart.is_enabled().value_or(true), false) << line;
  }
  // Hidden counts only inside the [Desktop Entry] group; here it belongs to another group, so the
  // entry stays enabled.
  test::write_file(autostart.file(), "[Other]\nHidden=true\n[Desktop Entry]\nExec=x\n");
  EXPECT_EQ(autostart.is_enabled().value_or(false), true);
}

TEST(AutostartFolder, FollowsXdgConfigHomeAndIgnoresRelativeValues) {
  EXPECT_EQ(
      *linux_os::autostart_folder(test::fake_env({{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}})),
      "/c/autostart");
  // The XDG rules ask for an absolute path, so "rel" is skipped and the folder under HOME is used.
  EXPECT_EQ(
      *linux_os::autostart_folder(test::fake_env({{"HOME", "/h"}, {"XDG_CONFIG_HOME", "rel"}})),
      "/h/.config/autostart");
}

TEST(SimAutostart, KeepsItsStateAndFailsOnRequest) {
  sim::SimAutostart autostart({"--background"});
  ASSERT_TRUE(autostart.enable());
  // The failure lasts beyond one call: disable() and then is_enabled() both fail. enabled() reads
  // the kept state directly and shows that the failed disable() changed nothing.
  autostart.fail_with("access denied");
  Status s = autostart.disable();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "access denied");
  EXPECT_FALSE(autostart.is_enabled());
  EXPECT_TRUE(autostart.enabled());
  EXPECT_EQ(autostart.launch_args(), std::vector<std::string>{"--background"});
}

}  // namespace
}  // namespace morvane
