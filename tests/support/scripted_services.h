// The program's shared services for tests: a data folder and a clock the test gives, settings
// held here, and the events, notices and state broadcasts recorded for the test to read. Every
// subsystem's scripted host hands these on. Header only, so test programs that do not use it
// need not link the settings.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/program_services.h"
#include "store/settings.h"

namespace morvane::test {

struct RecordedEvent {
  std::string name;
  nlohmann::ordered_json payload;
};

class ScriptedServices : public ProgramServices {
 public:
  explicit ScriptedServices(Clock& clock, std::filesystem::path data_dir = {})
      : clock_(&clock), data_dir_(std::move(data_dir)) {}

  const std::filesystem::path& data_dir() const override { return data_dir_; }
  Clock& clock() override { return *clock_; }
  Settings settings() override {
    std::lock_guard lock(mu_);
    return live_settings;
  }
  void change_settings(const std::function<void(Settings&)>& change) override {
    std::lock_guard lock(mu_);
    change(live_settings);
  }
  void broadcast_state() override { ++broadcasts; }
  void show_notice(const std::string& text) override {
    std::lock_guard lock(mu_);
    notices_.push_back(text);
  }

  // Every event so far, in order.
  std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  // Payloads of the events named `name` so far.
  std::vector<nlohmann::ordered_json> events(std::string_view name) const {
    std::lock_guard lock(mu_);
    std::vector<nlohmann::ordered_json> out;
    for (const RecordedEvent& e : events_) {
      if (e.name == name) out.push_back(e.payload);
    }
    return out;
  }
  std::vector<std::string> notices() const {
    std::lock_guard lock(mu_);
    return notices_;
  }
  void set_data_dir(std::filesystem::path dir) { data_dir_ = std::move(dir); }
  void set_clock(Clock& clock) { clock_ = &clock; }

  // Read and changed under the services' lock once threads run; set freely before.
  Settings live_settings;
  std::atomic<int> broadcasts{0};
  // Called after each event is recorded, on the emitting thread.
  std::function<void(std::string_view, const nlohmann::ordered_json&)> on_event;

 private:
  void emit_event(std::string_view event, const nlohmann::ordered_json& payload) override {
    {
      std::lock_guard lock(mu_);
      events_.push_back({std::string(event), payload});
    }
    if (on_event) on_event(event, payload);
  }

  Clock* clock_;
  std::filesystem::path data_dir_;
  mutable std::mutex mu_;
  std::vector<RecordedEvent> events_;
  std::vector<std::string> notices_;
};

}  // namespace morvane::test
