/*
 * Checks that the simulated and the Linux builders each fill a Platform record completely, and
 * that the simulated dialogs and sound player record what they were asked. Both builders are held
 * to the same list in all_set. The simulated parts are driven in one pattern: script the answers,
 * make the calls, then read the calls back in order.
 */
#include <gtest/gtest.h>

#include "platform/linux/headless.h"
#include "platform/linux/linux_platform.h"
#include "platform/sim/sim_platform.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// The list is written out by hand, so a facility added to Platform goes unchecked until it is
// named here too.
bool all_set(const Platform& p) {
  return p.clock && p.tray && p.shortcuts && p.single_instance && p.autostart && p.opener &&
         p.dialogs && p.system && p.credentials && p.spell_checker && p.processes && p.sound;
}

TEST(SimPlatform, FillsTheRecordWithItsOwnFacilities) {
  sim::SimPlatform sim({.autostart_args = {"--background"}});
  Platform p = sim.platform();
  ASSERT_TRUE(all_set(p));
  EXPECT_EQ(p.tray, &sim.tray);
  EXPECT_EQ(p.clock, &sim.clock);
  EXPECT_EQ(sim.autostart.launch_args(), std::vector<std::string>{"--background"});

  // Two simulated starts on one session: the second hands over to the first.
  sim::SimPlatform second({.instance_host = sim.single_instance.host()});
  int heard = 0;
  ASSERT_EQ(*p.single_instance->acquire("app.morvane.desktop", {}, [&](InstanceArgs) { ++heard; }),
            InstanceRole::Primary);
  // The two simulations have only the instance host in common, so Secondary here shows that the
  // claim on the id lives in the host.
  ASSERT_EQ(*second.platform().single_instance->acquire("app.morvane.desktop", {}, nullptr),
            InstanceRole::Secondary);
  EXPECT_EQ(heard, 1);
}

TEST(SimDialogs, ScriptedAnswersInOrderThenCancel) {
  sim::SimDialogs dialogs;
  dialogs.answer_save(fs::path("/tmp/report.txt"));
  dialogs.answer_open({"/a.mp4", "/b.wav"});
  dialogs.answer_message(true);
  SaveDialogOptions save{"", "Morvane-report.txt", FileFilter{"txt", {"txt"}}};
  // The first star opens the Result, the second the optional path. A cancel is therefore a success
  // holding nullopt, distinct from the error further down.
  EXPECT_EQ(**dialogs.save(save), fs::path("/tmp/report.txt"));
  EXPECT_EQ(*dialogs.save(save), std::nullopt);  // nothing scripted: the user cancels
  EXPECT_EQ(dialogs.open({OpenDialogKind::Files, "Видео", std::nullopt})->size(), 2u);
  EXPECT_TRUE(dialogs.message({"t", "x"}));
  EXPECT_FALSE(dialogs.message({"t", "y"}));
  dialogs.fail_next("not a file path");
  Result<std::optional<fs::path>> failed = dialogs.save(save);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "not a file path");

  std::vector<sim::DialogRequest> requests = dialogs.requests();
  // Three saves, one open and two messages make six: cancelled and failed calls are recorded as
  // well.
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(std::get<SaveDialogOptions>(requests[0]).default_name, "Morvane-report.txt");
  EXPECT_EQ(std::get<OpenDialogOptions>(requests[2]).kind, OpenDialogKind::Files);
}

TEST(SimSoundPlayer, KeepsEverySoundPlayed) {
  sim::SimSoundPlayer sound;
  sound.play_wav("RIFF1");
  sound.play_wav("RIFF2");
  EXPECT_EQ(sound.played(), (std::vector<std::string>{"RIFF1", "RIFF2"}));
}

TEST(LinuxPlatform, BuildsEveryFacilityAndRefusesABadAppId) {
  EXPECT_FALSE(linux_os::make_linux_platform({"../x", "Morvane", {}}));
  auto made = linux_os::make_linux_platform({"app.morvane.test", "Morvane", {"--background"}});
  ASSERT_TRUE(made) << made.error();
  EXPECT_TRUE(all_set((*made)->platform()));

  // Without a desktop session the dialogs answer as a user who cancelled.
  linux_os::HeadlessDialogs dialogs;
  // Each dialog has its own form of cancel: an empty list, nullopt or false.
  EXPECT_TRUE(dialogs.open({})->empty());
  EXPECT_EQ(*dialogs.save({}), std::nullopt);
  EXPECT_FALSE(dialogs.message({}));
}

}  // namespace
}  // namespace morvane
