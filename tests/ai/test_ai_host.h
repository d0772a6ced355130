// An AI host of the test's own: a simulated desktop with the real HTTP client (tests point the
// addresses at loopback fakes) and the scripted shared services over a temporary data folder.
#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include "ai/ai_host.h"
#include "platform/sim/sim_platform.h"
#include "support/scripted_services.h"
#include "support/temp_dir.h"
#include "util/http_client.h"

namespace morvane::test {

class TestAiHost : public AiHost {
 public:
  TestAiHost() : AiHost(services_) {
    sim_.http = http_.get();
    services_.desktop = sim_.platform();
  }
  AiState& ai_state() override { return state_; }
  // Background tasks run on one thread each, joined when the host goes.
  void spawn_task(std::function<void(AiHost&)> task) override {
    std::lock_guard lock(mu_);
    tasks_.emplace_back([this, task = std::move(task)] { task(*this); });
  }
  // The events sent so far, each as its name and its payload's JSON text.
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (const RecordedEvent& e : services_.events())
      out.push_back(e.name + " " + e.payload.dump());
    return out;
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
  ScriptedServices services_{sim_.clock, dir_.path()};
  Settings& settings_ = services_.live_settings;
  std::unique_ptr<HttpClient> http_ = make_curl_client();
  AiState state_;
  mutable std::mutex mu_;
  std::vector<std::thread> tasks_;
};

}  // namespace morvane::test
