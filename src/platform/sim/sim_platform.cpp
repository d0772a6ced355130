/*
 * Joins the simulated facilities and exposes them as a record of pointers. A key event from
 * keyboard reaches input_hooks first, then field, on the sending thread. Apart from http, the
 * pointers refer to members, so this object must outlive the records it returns.
 */
#include "platform/sim/sim_platform.h"

namespace morvane::sim {

SimPlatform::SimPlatform(SimPlatformOptions options)
    : single_instance(std::move(options.instance_host)),
      autostart(std::move(options.autostart_args)),
      processes(clock) {
  keyboard.set_listener([this](const KeyEvent& e) {
    input_hooks.echo(e);
    field.on_key(e);
  });
}

Platform SimPlatform::platform() {
  Platform p;
  p.clock = &clock;
  p.tray = &tray;
  p.shortcuts = &shortcuts;
  p.single_instance = &single_instance;
  p.autostart = &autostart;
  p.opener = &opener;
  p.dialogs = &dialogs;
  p.system = &system;
  p.credentials = &credentials;
  p.spell_checker = &spell_checker;
  p.processes = &processes;
  p.sound = &sound;
  p.audio_capture = &audio_capture;
  p.microphone_users = &microphone_users;
  p.output_volume = &output_volume;
  p.keyboard = &keyboard;
  p.input_hooks = &input_hooks;
  p.app_windows = &app_windows;
  p.windows = &windows;
  // Read at the time of the call; a client set later does not reach records already returned.
  p.http = http;
  p.updater = &updater;
  p.clipboard = &clipboard;
  p.accessibility = &field;
  p.installed_apps = &installed_apps;
  return p;
}

}  // namespace morvane::sim
