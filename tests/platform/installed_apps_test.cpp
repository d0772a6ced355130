#include "platform/linux/installed_apps.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/fake_env.h"
#include "platform/linux/child_process.h"
#include "platform/linux/desktop_entry.h"
#include "platform/sim/child_process.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string entry(const std::string& name, const std::string& exec, const std::string& more = "") {
  return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + more;
}

TEST(DesktopEntry, ReadsTheMainGroupOnly) {
  linux_os::DesktopEntry e = linux_os::parse_desktop_entry(
      "# comment\n[Desktop Entry]\nType = Application\nName=Text Editor\nName[de]=Texteditor\n"
      "Name[ru]=Текстовый редактор\nName=Second\nExec=gedit %U\nIcon=gedit\n"
      "Categories=GNOME;Utility;TextEditor;\nPath=/tmp\\swork\n"
      "[Desktop Action new-window]\nName=New Window\nExec=gedit --new-window\nNoDisplay=true\n");
  EXPECT_EQ(e.type, "Application");
  EXPECT_EQ(e.name, "Text Editor");  // the first of a repeated key
  EXPECT_EQ(e.other_names, std::vector<std::string>{"Текстовый редактор"});
  EXPECT_EQ(e.exec, "gedit %U");
  EXPECT_EQ(e.categories, (std::vector<std::string>{"GNOME", "Utility", "TextEditor"}));
  EXPECT_EQ(e.path, "/tmp work");
  EXPECT_TRUE(e.listed());  // NoDisplay of the action group does not count

  for (const char* text : {"[Desktop Entry]\nType=Link\nName=A\nExec=a\n",
                           "[Desktop Entry]\nType=Application\nName=A\nExec=a\nNoDisplay=true\n",
                           "[Desktop Entry]\nType=Application\nName=A\nExec=a\nHidden=true\n",
                           "[Desktop Entry]\nType=Application\nExec=a\n",
                           "[Desktop Entry]\nType=Application\nName=A\n",
                           "[Other]\nType=Application\nName=A\nExec=a\n"}) {
    EXPECT_FALSE(linux_os::parse_desktop_entry(text).listed()) << text;
  }
}

TEST(DesktopEntry, CommandLinesBecomeArgumentVectors) {
  struct Case {
    std::string exec;
    std::vector<std::string> args;
  };
  const fs::path file = "/apps/app.desktop";
  for (const Case& c : std::vector<Case>{
           {"app %U", {"app"}},
           {"app %f --file=%F %u", {"app", "--file="}},
           {"app %i --title %c", {"app", "--icon", "ic", "--title", "My App"}},
           {"app %k 100%%", {"app", "/apps/app.desktop", "100%"}},
           {R"("/opt/My App/run" "a \"b\" \\$HOME \`x\`" plain)",
            {"/opt/My App/run", R"(a "b" $HOME `x`)", "plain"}},
           {"app  ;  rm  -rf  ~", {"app", ";", "rm", "-rf", "~"}},  // no shell reads these
           {"app %d %D %n %N %v %m", {"app"}},                      // deprecated codes go
       }) {
    linux_os::DesktopEntry e = linux_os::parse_desktop_entry(
        "[Desktop Entry]\nName=My App\nIcon=ic\nExec=" + c.exec + "\n");
    Result<std::vector<std::string>> args = linux_os::exec_arguments(e, file);
    ASSERT_TRUE(args) << c.exec;
    EXPECT_EQ(*args, c.args) << c.exec;
  }
  for (const char* bad : {"\"app", "%U", ""}) {
    linux_os::DesktopEntry e;
    e.exec = bad;
    EXPECT_FALSE(linux_os::exec_arguments(e, file)) << bad;
  }
}

class XdgApps : public ::testing::Test {
 protected:
  void write(const fs::path& path, const std::string& text) { test::write_file(dir_ / path, text); }
  linux_os::EnvLookup env() const {
    return test::fake_env(
        {{"XDG_DATA_HOME", (dir_ / "home").string()},
         {"XDG_DATA_DIRS", (dir_ / "local").string() + ":relative:" + (dir_ / "missing").string() +
                               ":" + (dir_ / "system").string()}});
  }
  std::vector<std::string> ids(linux_os::XdgInstalledApps& apps) {
    std::vector<std::string> out;
    for (const InstalledApp& app : apps.list()) out.push_back(app.id);
    return out;
  }

  test::TempDir dir_;
  FakeClock clock_;
  sim::SimProcessLauncher processes_{clock_};
};

TEST_F(XdgApps, ListsShownApplicationsInSearchOrderOnce) {
  write("system/applications/org.gnome.Calculator.desktop",
        entry("Calculator", "gnome-calculator",
              "Name[ru]=Калькулятор\nCategories=Utility;Calculator;\n"));
  write("system/applications/editor.desktop", entry("System Editor", "editor"));
  write("system/applications/removed.desktop", entry("Removed", "removed"));
  write("system/applications/settings.desktop", entry("Settings", "settings", "NoDisplay=true\n"));
  write("system/applications/notes.txt", entry("Notes", "notes"));
  write("system/applications/kde/konsole.desktop", entry("Konsole", "konsole"));
  write("system/applications/a/b/c/d/deep.desktop", entry("Too Deep", "deep"));
  write("local/applications/editor.desktop", entry("Local Editor", "editor2"));
  // The user's own entries come first and hide the same ids elsewhere, hidden ones too.
  write("home/applications/removed.desktop", entry("Removed", "removed", "Hidden=true\n"));
  write("home/applications/mine.desktop", entry("Mine", "mine --start"));

  linux_os::XdgInstalledApps apps(env(), processes_);
  EXPECT_EQ(ids(apps),
            (std::vector<std::string>{"mine.desktop", "editor.desktop", "kde-konsole.desktop",
                                      "org.gnome.Calculator.desktop"}));
  std::vector<InstalledApp> list = apps.list();
  EXPECT_EQ(list[1].name, "Local Editor");
  EXPECT_EQ(list[3], (InstalledApp{"org.gnome.Calculator.desktop",
                                   "Calculator",
                                   {"Калькулятор"},
                                   {"Utility", "Calculator"}}));

  // Read once: an application installed later is found after a restart.
  write("home/applications/later.desktop", entry("Later", "later"));
  EXPECT_EQ(apps.list().size(), 4u);
}

TEST_F(XdgApps, StartsTheCommandLineWithoutAShell) {
  write("system/applications/mine.desktop",
        entry("Mine", "mine --open %U \"a b\"", "Path=" + (dir_ / "work").string() + "\n"));
  linux_os::XdgInstalledApps apps(env(), processes_);
  ASSERT_TRUE(apps.start("mine.desktop"));
  EXPECT_FALSE(apps.start("other.desktop"));
  ASSERT_EQ(processes_.spawned().size(), 1u);
  const sim::SpawnRecord run = processes_.spawned()[0];
  EXPECT_EQ(run.program, "mine");
  EXPECT_EQ(run.args, (std::vector<std::string>{"--open", "a b"}));
  EXPECT_EQ(run.working_dir, dir_ / "work");

  processes_.script("broken", {.spawn_error = "not found"});
  write("home/applications/broken.desktop", entry("Broken", "broken"));
  linux_os::XdgInstalledApps fresh(env(), processes_);
  EXPECT_FALSE(fresh.start("broken.desktop"));
}

// The real launcher: characters a shell would act on reach the program as they are.
TEST_F(XdgApps, RealProgramGetsItsArgumentsVerbatim) {
  const fs::path target = dir_ / "out";
  fs::create_directories(target);
  write(
      "system/applications/touch.desktop",
      entry("Touch", "touch \"" + target.string() + "/\\\\$HOME;x\" " + target.string() + "/`y`"));
  linux_os::LinuxProcessLauncher launcher(system_clock_instance());
  linux_os::XdgInstalledApps apps(env(), launcher);
  ASSERT_TRUE(apps.start("touch.desktop"));
  EXPECT_TRUE(test::eventually([&] { return fs::exists(target / "`y`"); }));
  EXPECT_TRUE(fs::exists(target / "$HOME;x"));
  EXPECT_TRUE(fs::exists(target / "`y`"));
}

}  // namespace
}  // namespace morvane
