#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/linux/updater_install.h"
#include "support/temp_dir.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

TEST(LinuxUpdaterInstall, WritesThePackagePrivatelyAndRunsNothing) {
  test::TempDir dir;
  fs::path folder = dir / "updates";
  LinuxUpdaterInstall installer(folder);
  UpdateRelease release{.version = "0.4.0", .url = "https://u/pkg/Morvane_0.4.0_x64-setup.exe"};
  Status started = installer.start_installer(release, "passive", "PACKAGE");

  fs::path file = folder / "Morvane-0.4.0-setup.exe";
  // Nothing was run, so the start is not reported as a success.
  ASSERT_FALSE(started.ok());
  EXPECT_NE(started.error().find(file.string()), std::string::npos);
  EXPECT_EQ(test::read_file(file), "PACKAGE");
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  auto commands = installer.recorded_commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0], (std::vector<std::string>{file.string(), "--install-mode=passive"}));

  // A folder that cannot be made is a failed start, with nothing recorded.
  test::write_file(dir / "blocked", "x");
  LinuxUpdaterInstall blocked(dir / "blocked" / "updates");
  EXPECT_FALSE(blocked.start_installer(release, "passive", "PACKAGE").ok());
  EXPECT_TRUE(blocked.recorded_commands().empty());
}

TEST(LinuxUpdaterInstall, FileNamesStayInTheFolder) {
  struct Case {
    const char* version;
    const char* url;
    const char* name;
  } cases[] = {
      {"0.4.0", "https://u/a.msi?x=1#f", "Morvane-0.4.0-setup.msi"},
      {"1.0.0-rc.1+b", "https://u/download", "Morvane-1.0.0-rc.1_b-setup"},
      {"../../etc/x", "https://u/a.exe/", "Morvane-.._.._etc_x-setup"},
      {"1", "https://u/a.toolongextension", "Morvane-1-setup"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(installer_file_name({.version = c.version, .url = c.url}), c.name) << c.version;
  }
}

}  // namespace
}  // namespace morvane
