// An AI host of the test's own: a simulated desktop with the real HTTP client (tests point the
// addresses at loopback fakes), a temporary data folder, settings kept in memory, the events
// sent and the state broadcasts counted.
#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include "ai/ai_host.h"
#include "platform/sim/sim_platform.h"
#include "support/temp_dir.h"
#include "util/http_client.h"

namespace morvane::test {

class TestAiHost : public AiHost {
 public:
  TestAiHost() {
    sim_.http = http_.get();
    platform_ = sim_.platform();
  }
  const std::filesystem::path& data_dir() const override { return dir_.path(); }
  AiState& ai_state() override { return state_; }
  const Platform& platform() const override { return platform_; }
  Settings settings() override {
    std::lock_guard lock(mu_);
    return settings_;
  }
  void change_settings(const std::function<void(Settings&)>& change) override {
    std::lock_guard lock(mu_);
    change(settings_);
  }
  void broadcast_state() override { ++broadcasts_; }
  void emit_event(std::string_view event, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(mu_);
    events_.push_back(std::string(event) + " " + payload.dump());
  }
  // Background tasks run on one thread each, joined when the host goes.
  void spawn_task(std::function<void(AiHost&)> task) override {
    std::lock_guard lock(mu_);
    tasks_.emplace_back([this, task = std::move(task)] { task(*this); });
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  void join_tasks() {
    std::vector<std::thread> tasks;
    {
      std::lock_guard lock(mu_);
      tasks.swap(tasks_);
    }
    for (std::thread& t : tasks) t.join();
  }
  ~TestAiHost() override { join_tasks(); }

  TempDir dir_;
  sim::SimPlatform sim_;
  std::unique_ptr<HttpClient> http_ = make_curl_client();
  Platform platform_;
  AiState state_;
  Settings settings_;
  int broadcasts_ = 0;
  std::vector<std::string> events_;
  mutable std::mutex mu_;
  std::vector<std::thread> tasks_;
};

}  // namespace morvane::test
