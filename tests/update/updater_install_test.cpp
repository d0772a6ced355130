/*
 * Drives LinuxUpdaterInstall with a simulated process launcher, while the package is really
 * written to a temporary folder. A test scripts the outcome of "pkexec", calls start_installer,
 * then looks at the recorded commands and at the disk. After a success the saved package is
 * removed; after a failed command it stays, and the error gives its path.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/linux/updater_install.h"
#include "platform/sim/child_process.h"
#include "support/temp_dir.h"
#include "util/clock.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

class LinuxUpdaterInstallTest : public ::testing::Test {
 protected:
  // The fixture does not create this folder, so the installer has to make it.
  fs::path folder() const { return dir_ / "updates"; }
  // The name comes from the release version, not from the file name in the url.
  fs::path package_file() const { return folder() / "Morvane-0.4.0.deb"; }
  Status install(LinuxUpdaterInstall& installer) {
    return installer.start_installer(release_, "passive", "PACKAGE");
  }

  test::TempDir dir_;
  FakeClock clock_;
  // Built from clock_, so clock_ must stay declared above it.
  sim::SimProcessLauncher processes_{clock_};
  UpdateRelease release_{.version = "0.4.0", .url = "https://u/pkg/morvane_0.4.0_amd64.deb"};
};

TEST_F(LinuxUpdaterInstallTest, InstallsTheSavedPackageThroughThePrivilegePrompt) {
  LinuxUpdaterInstall installer(folder(), processes_);
  processes_.script("pkexec", {.exit_code = 0});
  ASSERT_TRUE(install(installer).ok());

  auto spawned = processes_.spawned();
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].program, "/usr/bin/pkexec");
  EXPECT_EQ(spawned[0].args, (std::vector<std::string>{"/usr/bin/apt-get", "install", "--yes",
                                                       package_file().string()}));
  // apt-get takes an argument without a slash for a package name, so the file must be passed by
  // path.
  EXPECT_TRUE(package_file().is_absolute());
  // The mask leaves the nine permission bits, which must be 0700.
  EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all);
  // Installed: the copy is gone.
  EXPECT_FALSE(fs::exists(package_file()));
}

TEST_F(LinuxUpdaterInstallTest, RefusedOrFailedInstallsAreFailuresThatKeepThePackage) {
  struct Case {
    sim::SimProgram pkexec;
    const char* reason;
  } cases[] = {
      {{.exit_code = 126}, "the installation was not authorised"},
      {{.exit_code = 127}, "the installation was not authorised"},
      {{.stderr_text = "E: Unmet dependencies.\n\n", .exit_code = 100},
       "the package manager failed with exit code 100 (E: Unmet dependencies.)"},
      {{.spawn_error = "No such file or directory"},
       "cannot start the privilege prompt: No such file or directory"},
  };
  for (const Case& c : cases) {
    LinuxUpdaterInstall installer(folder(), processes_);
    processes_.script("pkexec", c.pkexec);
    Status started = install(installer);
    ASSERT_FALSE(started.ok()) << c.reason;
    // Trailing newlines of the command's error output are trimmed before it is placed in the
    // brackets.
    EXPECT_EQ(started.error(),
              std::string(c.reason) + "; the verified package is " + package_file().string());
    EXPECT_EQ(test::read_file(package_file()), "PACKAGE") << c.reason;
  }
}

TEST_F(LinuxUpdaterInstallTest, AFolderThatCannotBeMadeRunsNothing) {
  // A regular file in place of the parent makes creating the folder fail even for root, which
  // permission bits would not.
  test::write_file(dir_ / "blocked", "x");
  LinuxUpdaterInstall blocked(dir_ / "blocked" / "updates", processes_);
  EXPECT_FALSE(blocked.start_installer(release_, "passive", "PACKAGE").ok());
  EXPECT_TRUE(processes_.spawned().empty());
}

TEST(LinuxUpdaterInstall, FileNamesStayInTheFolder) {
  struct Case {
    const char* version;
    const char* name;
  } cases[] = {
      {"0.4.0", "Morvane-0.4.0.deb"},
      {"1.0.0-rc.1+b", "Morvane-1.0.0-rc.1_b.deb"},
      {"../../etc/x", "Morvane-.._.._etc_x.deb"},
      {"1 -o foo", "Morvane-1_-o_foo.deb"},
  };
  // "+", "/" and spaces become "_", while dots and hyphens stay, so "../../etc/x" yields one file
  // name with no separators. The extension is .deb although the url ends in .exe.
  for (const Case& c : cases) {
    EXPECT_EQ(installer_file_name({.version = c.version, .url = "https://u/a.exe"}), c.name)
        << c.version;
  }
}

}  // namespace
}  // namespace morvane
