// The platform record: one pointer per facility of the operating system and the desktop. The
// program builds it once (the real desktop in the program, the simulated one in tests) and
// hands it to its subsystems; the facilities outlive every subsystem that uses them, and each
// may be called from any thread.
#pragma once

#include "platform/accessibility.h"
#include "platform/app_windows.h"
#include "platform/audio_capture.h"
#include "platform/autostart.h"
#include "platform/child_process.h"
#include "platform/clipboard.h"
#include "platform/credential_store.h"
#include "platform/dialogs.h"
#include "platform/global_shortcuts.h"
#include "platform/input_hooks.h"
#include "platform/installed_apps.h"
#include "platform/keyboard_input.h"
#include "platform/microphone_users.h"
#include "platform/opener.h"
#include "platform/output_volume.h"
#include "platform/page_windows.h"
#include "platform/single_instance.h"
#include "platform/sound_player.h"
#include "platform/spell_checker.h"
#include "platform/system_facts.h"
#include "platform/tray.h"
#include "platform/updater_install.h"
#include "util/clock.h"
#include "util/http_client.h"

namespace morvane {

struct Platform {
  Clock* clock = nullptr;
  Tray* tray = nullptr;
  GlobalShortcuts* shortcuts = nullptr;
  SingleInstance* single_instance = nullptr;
  Autostart* autostart = nullptr;
  Opener* opener = nullptr;
  Dialogs* dialogs = nullptr;
  SystemFacts* system = nullptr;
  CredentialStore* credentials = nullptr;
  SpellChecker* spell_checker = nullptr;
  ProcessLauncher* processes = nullptr;
  SoundPlayer* sound = nullptr;
  AudioCapture* audio_capture = nullptr;  // microphones and the loopback of the output
  OutputVolume* output_volume = nullptr;  // the default output's master volume
  MicrophoneUsers* microphone_users = nullptr;  // programs recording from a microphone
  KeyboardInput* keyboard = nullptr;
  InputHooks* input_hooks = nullptr;  // the desktop's keys and clicks, observed
  AppWindows* app_windows = nullptr;
  PageWindows* windows = nullptr;  // the program's own page windows and their events
  HttpClient* http = nullptr;      // the network; null where there is none
  UpdaterInstall* updater = nullptr;
  Clipboard* clipboard = nullptr;
  Accessibility* accessibility = nullptr;  // the focused element's text
  InstalledApps* installed_apps = nullptr;
};

}  // namespace morvane
