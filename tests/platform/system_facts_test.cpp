/*
 * Checks the facts about the machine at three levels: parsers fed with literal file text,
 * LinuxSystemFacts fed with a made-up environment and temporary folders, and a run against the
 * real machine with loose bounds only. The simulated version comes last and returns what a test
 * has set. The made-up environments keep the language and folder results independent of the
 * account that runs the tests.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fake_env.h"
#include "platform/linux/system_facts.h"
#include "platform/sim/system_facts.h"
#include "support/temp_dir.h"

namespace morvane {
namespace {

using linux_os::LinuxSystemFacts;
namespace fs = std::filesystem;

TEST(LinuxSystemFiles, FactsAreReadFromTheirFiles) {
  EXPECT_EQ(linux_os::os_release_pretty_name(
                "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(linux_os::os_release_pretty_name("NAME=x\n"), "");
  // The file counts in units of 1024 bytes: 16318480 kB is 16710123520 bytes. The 64-bit operand
  // matters, as the product does not fit in 32 bits.
  EXPECT_EQ(linux_os::meminfo_total_bytes("MemTotal:       16318480 kB\nMemFree: 1 kB\n"),
            uint64_t{16318480} * 1024);
  EXPECT_EQ(linux_os::meminfo_total_bytes("MemFree: 1 kB\n"), std::nullopt);
  // With several processors the model line repeats; the first one counts.
  EXPECT_EQ(linux_os::cpuinfo_model_name("processor\t: 0\nmodel name\t: AMD EPYC 7B13\n"
                                         "model name\t: other\n"),
            "AMD EPYC 7B13");
}

TEST(LinuxSystemFiles, UserDirsGiveFoldersInTheHomeOrAbsolute) {
  const char* dirs =
      "# written by xdg-user-dirs-update\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/Загрузки\"\n"
      "XDG_DOCUMENTS_DIR=\"/data/docs\"\n"
      "XDG_MUSIC_DIR=\"music\"\n";
  EXPECT_EQ(linux_os::user_dirs_folder(dirs, "XDG_DOWNLOAD_DIR", "/home/u"),
            fs::path("/home/u/Загрузки"));
  EXPECT_EQ(linux_os::user_dirs_folder(dirs, "XDG_DOCUMENTS_DIR", "/home/u"),
            fs::path("/data/docs"));
  // The entry exists but is neither absolute nor under $HOME, so it is treated like the missing
  // one below.
  EXPECT_EQ(linux_os::user_dirs_folder(dirs, "XDG_MUSIC_DIR", "/home/u"), std::nullopt);
  EXPECT_EQ(linux_os::user_dirs_folder(dirs, "XDG_VIDEOS_DIR", "/home/u"), std::nullopt);
}

TEST(LinuxSystemFacts, InterfaceLanguageFollowsTheLocaleVariables) {
  // The variables of one environment and the language tag they must give; an empty tag means that
  // no language could be told.
  struct Case {
    std::map<std::string, std::string> env;
    const char* tag;
  };
  // The rows pin the order of precedence: LC_ALL and LC_MESSAGES each beat LANG, and LANGUAGE
  // beats LANG with the first entry of its list, so "pt_BR:en" gives "pt-BR". Encoding and "@"
  // suffixes are dropped.
  for (const Case& c : {
           Case{{{"LANG", "ru_RU.UTF-8"}}, "ru-RU"},
           Case{{{"LANG", "de_AT@euro"}}, "de-AT"},
           Case{{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, "fr-FR"},
           Case{{{"LANG", "en_US.UTF-8"}, {"LC_ALL", "ja_JP.UTF-8"}}, "ja-JP"},
           Case{{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "pt_BR:en"}}, "pt-BR"},
           Case{{{"LC_ALL", "C"}, {"LANGUAGE", "de"}}, ""},  // LANGUAGE counts only outside C
           Case{{{"LANG", "POSIX"}}, ""},
           Case{{}, ""},
       }) {
    EXPECT_EQ(LinuxSystemFacts(test::fake_env(c.env)).ui_language(), c.tag);
  }
}

TEST(LinuxSystemFacts, KnownFoldersFollowXdgVariablesUserDirsAndHome) {
  test::TempDir home;
  test::write_file(home / ".config" / "user-dirs.dirs",
                   "XDG_DOWNLOAD_DIR=\"$HOME/Загрузки\"\nXDG_VIDEOS_DIR=\"$HOME/Видео\"\n");
  // XDG_DATA_HOME is relative here, so it must be passed over in favour of the default under HOME.
  LinuxSystemFacts facts(
      test::fake_env({{"HOME", home.path().string()}, {"XDG_DATA_HOME", "relative/ignored"}}));
  EXPECT_EQ(*facts.known_folder(KnownFolder::Data), home / ".local" / "share");
  EXPECT_EQ(*facts.known_folder(KnownFolder::Cache), home / ".cache");
  EXPECT_EQ(*facts.known_folder(KnownFolder::Downloads), home / "Загрузки");
  // Neither a variable nor user-dirs.dirs names this folder, so the plain default under HOME is
  // left.
  EXPECT_EQ(*facts.known_folder(KnownFolder::Documents), home / "Documents");
  EXPECT_EQ(*facts.known_folder(KnownFolder::Videos), home / "Видео");

  // HOME still holds the user-dirs.dirs from above, so "/dl" and "/v" show that a variable wins
  // over an entry in that file.
  LinuxSystemFacts with_vars(test::fake_env({{"HOME", home.path().string()},
                                             {"XDG_DATA_HOME", "/xdg/data"},
                                             {"XDG_CACHE_HOME", "/xdg/cache"},
                                             {"XDG_DOWNLOAD_DIR", "/dl"},
                                             {"XDG_VIDEOS_DIR", "/v"}}));
  EXPECT_EQ(*with_vars.known_folder(KnownFolder::Data), fs::path("/xdg/data"));
  EXPECT_EQ(*with_vars.known_folder(KnownFolder::Cache), fs::path("/xdg/cache"));
  EXPECT_EQ(*with_vars.known_folder(KnownFolder::Downloads), fs::path("/dl"));
  EXPECT_EQ(*with_vars.known_folder(KnownFolder::Videos), fs::path("/v"));

  // A variable that is set but empty counts as unset.
  LinuxSystemFacts empty_var(
      test::fake_env({{"HOME", home.path().string()}, {"XDG_DATA_HOME", ""}}));
  EXPECT_EQ(*empty_var.known_folder(KnownFolder::Data), home / ".local" / "share");
}

TEST(LinuxSystemFacts, RuntimeFolderIsAlwaysPrivate) {
  test::TempDir runtime, tmp;
  chmod(runtime.path().c_str(), 0700);
  // Runtime and temp folders both come from the test, so the fallback is made inside `tmp` and not
  // in the machine's real temp folder.
  auto env = [&](std::string runtime_dir) {
    return test::fake_env(
        {{"HOME", "/h"}, {"XDG_RUNTIME_DIR", runtime_dir}, {"TMPDIR", tmp.path().string()}});
  };
  EXPECT_EQ(*LinuxSystemFacts(env(runtime.path())).known_folder(KnownFolder::Runtime),
            runtime.path());

  // A runtime folder others may enter is not used; a private one is made in the temp folder.
  chmod(runtime.path().c_str(), 0755);
  // The user id in the name keeps the fallbacks of different users apart in a shared temp folder.
  fs::path fallback = tmp / ("runtime-" + std::to_string(getuid()));
  EXPECT_EQ(*LinuxSystemFacts(env(runtime.path())).known_folder(KnownFolder::Runtime), fallback);
  EXPECT_TRUE(linux_os::is_private_folder(fallback));

  // A fallback someone else prepared with open rights is refused, not used.
  chmod(fallback.c_str(), 0777);
  // The empty variable leaves only the fallback, which exists from the step before but now has
  // mode 0777. The result is an error, not a folder with corrected rights.
  EXPECT_FALSE(LinuxSystemFacts(env("")).known_folder(KnownFolder::Runtime));
}

TEST(LinuxSystemFacts, ThisMachineReportsPlausibleFacts) {
  LinuxSystemFacts facts;
  EXPECT_FALSE(facts.os_name().empty());
  EXPECT_FALSE(facts.os_version().empty());
  EXPECT_GE(facts.processor_count(), 1u);
  ASSERT_TRUE(facts.total_memory_bytes());
  // The bound is 64 MiB, 67108864 bytes: low enough for a small machine, yet high enough to catch
  // a total left in kB on a machine with less than 64 GiB.
  EXPECT_GT(*facts.total_memory_bytes(), uint64_t{64} << 20);
}

TEST(SimSystemFacts, FoldersAreUnsetUntilATestNamesThem) {
  sim::SimSystemFacts facts;
  // An unset folder is an error, so code under test cannot slip into a real folder of the user.
  EXPECT_FALSE(facts.known_folder(KnownFolder::Downloads));
  facts.set_folder(KnownFolder::Downloads, "/tmp/x");
  EXPECT_EQ(*facts.known_folder(KnownFolder::Downloads), fs::path("/tmp/x"));
  sim::SimSystemInfo info;
  info.ui_language = "uk-UA";
  info.total_memory_bytes = std::nullopt;
  facts.set_info(info);
  EXPECT_EQ(facts.ui_language(), "uk-UA");
  EXPECT_EQ(facts.total_memory_bytes(), std::nullopt);
}

}  // namespace
}  // namespace morvane
