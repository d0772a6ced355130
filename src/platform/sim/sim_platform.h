// The simulated desktop: one of each simulated facility and a fake clock, filling a Platform
// record. Tests drive the facilities through the typed members and hand platform() to the code
// under test.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/sim/app_windows.h"
#include "platform/sim/audio_capture.h"
#include "platform/sim/autostart.h"
#include "platform/sim/child_process.h"
#include "platform/sim/clipboard.h"
#include "platform/sim/credential_store.h"
#include "platform/sim/dialogs.h"
#include "platform/sim/focused_field.h"
#include "platform/sim/global_shortcuts.h"
#include "platform/sim/input_hooks.h"
#include "platform/sim/installed_apps.h"
#include "platform/sim/keyboard_input.h"
#include "platform/sim/microphone_users.h"
#include "platform/sim/opener.h"
#include "platform/sim/output_volume.h"
#include "platform/sim/page_windows.h"
#include "platform/sim/single_instance.h"
#include "platform/sim/sound_player.h"
#include "platform/sim/spell_checker.h"
#include "platform/sim/system_facts.h"
#include "platform/sim/tray.h"
#include "platform/sim/updater_install.h"
#include "util/clock.h"

namespace morvane::sim {

struct SimPlatformOptions {
  std::vector<std::string> autostart_args;  // the launch arguments of the autostart entry
  // The session that single instance claims app ids in; share one to play a second start.
  std::shared_ptr<SimInstanceHost> instance_host = std::make_shared<SimInstanceHost>();
};

class SimPlatform {
 public:
  explicit SimPlatform(SimPlatformOptions options = {});
  SimPlatform(const SimPlatform&) = delete;
  SimPlatform& operator=(const SimPlatform&) = delete;

  Platform platform();

  FakeClock clock;
  SimTray tray;
  SimGlobalShortcuts shortcuts;
  SimSingleInstance single_instance;
  SimAutostart autostart;
  SimOpener opener;
  SimDialogs dialogs;
  SimSystemFacts system;
  SimCredentialStore credentials;
  SimSpellChecker spell_checker;
  SimProcessLauncher processes;
  SimSoundPlayer sound;
  SimAudioCapture audio_capture;
  SimOutputVolume output_volume;
  SimMicrophoneUsers microphone_users;
  SimKeyboardInput keyboard;
  SimInputHooks input_hooks;  // hears what `keyboard` sends, as injected keys
  SimAppWindows app_windows;
  SimPageWindows windows;
  SimUpdaterInstall updater;
  SimClipboard clipboard{clock};
  SimFocusedField field{clock, clipboard};  // takes what `keyboard` sends
  SimInstalledApps installed_apps;
  HttpClient* http = nullptr;  // a test may put its own client here before calling platform()
};

}  // namespace morvane::sim
