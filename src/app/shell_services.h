// The program's one set of shared services, as every subsystem's host hands them on: the App's
// data folder, clock, settings, state broadcast, events and indicator notices, its platform,
// thread group, timers and sounds.
#pragma once

#include "services/program_services.h"

namespace morvane {

class App;

// Looks the App's state up when it is called. Before the state is registered (and while the App
// is being destroyed) the settings are the defaults and broadcasts and notices do nothing.
class ShellServices final : public ProgramServices {
 public:
  explicit ShellServices(App& app) : app_(app) {}

  const std::filesystem::path& data_dir() const override;
  Clock& clock() override;
  Settings settings() override;
  void change_settings(const std::function<void(Settings&)>& change) override;
  void broadcast_state() override;
  void show_notice(const std::string& text) override;
  const Platform& platform() const override;
  void spawn(std::string_view name, std::function<void()> body) override;
  void after(std::chrono::nanoseconds delay, std::function<void()> fn) override;
  void play_sound(std::string_view file, float volume) override;

 private:
  void emit_event(std::string_view event, const nlohmann::ordered_json& payload) override;

  App& app_;
};

}  // namespace morvane
