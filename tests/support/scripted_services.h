// The program's shared services for tests: a data folder and a clock the test gives, settings
// held here, the desktop's facilities the test fills in, and the events, notices, sounds and
// state broadcasts recorded for the test to read. Threads and timers run as the scripted host
// says (`spawner`, `timer`); without one, each on a thread of its own joined when the services
// go. Every subsystem's scripted host hands these on. Header only, so test programs that do not
// use it need not link the settings.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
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

struct RecordedSound {
  std::string file;
  float volume = 0;
};

class ScriptedServices : public ProgramServices {
 public:
  explicit ScriptedServices(Clock& clock, std::filesystem::path data_dir = {})
      : clock_(&clock), data_dir_(std::move(data_dir)) {
    desktop.clock = &clock;
  }
  ~ScriptedServices() override { join_threads(); }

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
  const Platform& platform() const override { return desktop; }
  void spawn(std::string_view name, std::function<void()> body) override {
    if (spawner) return spawner(name, std::move(body));
    std::lock_guard lock(mu_);
    threads_.emplace_back(std::move(body));
  }
  void after(std::chrono::nanoseconds delay, std::function<void()> fn) override {
    if (timer) return timer(delay, std::move(fn));
    spawn("timer", [this, delay, fn = std::move(fn)] {
      clock_->sleep_for(delay);
      fn();
    });
  }
  void play_sound(std::string_view file, float volume) override {
    std::lock_guard lock(mu_);
    sounds_.push_back({std::string(file), volume});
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
  // The sounds played so far, in order.
  std::vector<RecordedSound> sounds() const {
    std::lock_guard lock(mu_);
    return sounds_;
  }
  // Joins the threads started without a `spawner`, also those they start.
  void join_threads() {
    while (true) {
      std::vector<std::thread> threads;
      {
        std::lock_guard lock(mu_);
        threads.swap(threads_);
      }
      if (threads.empty()) return;
      for (std::thread& t : threads) t.join();
    }
  }
  void set_data_dir(std::filesystem::path dir) { data_dir_ = std::move(dir); }
  void set_clock(Clock& clock) {
    clock_ = &clock;
    desktop.clock = &clock;
  }

  // Read and changed under the services' lock once threads run; set freely before.
  Settings live_settings;
  std::atomic<int> broadcasts{0};
  // Called after each event is recorded, on the emitting thread.
  std::function<void(std::string_view, const nlohmann::ordered_json&)> on_event;
  // The desktop's facilities the subsystems reach; the scripted host fills them in.
  Platform desktop;
  // How the scripted host runs threads and timers, when it runs them itself.
  std::function<void(std::string_view, std::function<void()>)> spawner;
  std::function<void(std::chrono::nanoseconds, std::function<void()>)> timer;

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
  std::vector<RecordedSound> sounds_;
  std::vector<std::thread> threads_;
};

}  // namespace morvane::test
