// What the AI subsystem needs of the running program beyond the shared services: its state
// record and the async runtime. The shell implements it; tests give
// their own.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ai/ai_env.h"
#include "ai/ai_state.h"
#include "ai/local_llm.h"
#include "ai/rewrite.h"
#include "services/program_services.h"
#include "store/settings.h"

namespace morvane {

class AiHost {
 public:
  explicit AiHost(ProgramServices& services) : services_(services) {}
  virtual ~AiHost() = default;

  // The data folder, the clock, the settings, the pages and the notices.
  ProgramServices& services() const { return services_; }

  virtual AiState& ai_state() = 0;
  // Runs the task in the background on the program's async runtime, with a host of its own
  // that stays valid while the task runs; returns at once.
  virtual void spawn_task(std::function<void(AiHost&)> task) = 0;

 private:
  ProgramServices& services_;
};

// The cloud facilities of the host.
AiEnv ai_env(AiHost& host);
// The local model service, made on first use for the host's data folder.
std::shared_ptr<LocalLlm> local_llm(AiHost& host);

// At start-up: makes the local model service and selects `ai_model`. The idle watchdog runs
// while a server does.
void init_local_llm(AiHost& host, std::string_view ai_model);
// Ends the local model server the program started, if one runs.
void stop_llm_server(AiState& state);
// The selected local model's file and the engine exist.
bool is_local_llm_ready(AiHost& host);

// `ai_complete` over the host's cloud facilities and local model.
AiComplete ai_completion(AiHost& host);
// The cloud serves the task, or else the local model is ready.
bool ai_available(AiHost& host, const Settings& settings, AiTask task);

}  // namespace morvane
