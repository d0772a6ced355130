// What the update cycle does to the running program: the dictation and meeting state it waits
// for, the notices, the tray, the sounds, the quit wait and the exit.
#pragma once

#include <memory>

#include "app/app_state.h"
#include "update/update.h"

namespace morvane {

// Looks the App up on every call; after the App is gone every call does nothing (and the
// queries answer idle, no recording, default settings).
class ProgramUpdateHost final : public UpdateHost {
 public:
  explicit ProgramUpdateHost(const AppHandle& app)
      : UpdateHost(app->program_services()), app_(app) {}

  bool dictation_idle() override;
  bool meeting_recording() override;
  void show_main_window() override;
  void add_tray_restart_item() override;
  void set_tray_tooltip(const std::string& text) override;
  void wait_for_idle_before_quit() override;
  void stop_llm_server() override;
  // Asks the program's event loop to end with the code.
  void exit_program(int code) override;

 private:
  std::weak_ptr<App> app_;
};

}  // namespace morvane
