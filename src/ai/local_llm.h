// The local language model: the catalogue of models the program offers, which one is current,
// where the engine and the model files lie, and the llama-server child process that serves the
// current model on 127.0.0.1 (started on first use, reused, replaced when the model changes or
// the process died, stopped after five idle minutes). Each server takes a random key that only
// this program knows, so neither a web page in the user's browser nor another local program can
// drive it: the key reaches the server through a file readable by the user alone, removed once
// the server has read it, and goes with every request of ours.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "ai/ai_config.h"
#include "platform/child_process.h"
#include "platform/system_facts.h"
#include "util/clock.h"
#include "util/http_client.h"
#include "util/result.h"

namespace morvane {

struct LocalModel {
  std::string_view id;
  std::string_view title;
  std::string_view hint;
  std::string_view detail;
  std::string_view file;  // the GGUF file in the folder "LLM"
  std::string_view repo;  // the model's repository on the model-hosting service
  std::string_view size_text;
  uint64_t min_ram = 0;  // recommended memory in GB
};

// "qwen35-4b", "qwen35-9b", "qwen3-4b"; the first stands in for an unknown id.
const std::array<LocalModel, 3>& local_models();
const LocalModel* find_local_model(std::string_view id);

// Binds 127.0.0.1:0, reads the port the system chose and closes the socket.
using FreePortFinder = std::function<Result<uint16_t>()>;

struct LlmEnv {
  ProcessLauncher& processes;
  Clock& clock;
  const SystemFacts& system;
  HttpClient* http;  // talks to the server on 127.0.0.1; null: no request can be sent
  const AiConfig& config;
  FreePortFinder free_port;
};

// The thread count of the server: logical processors minus two, at least two; four when the
// system reports none.
unsigned llm_thread_count(unsigned processors);
// The reply with think blocks, lone think tags and end-of-turn markers removed, trimmed.
std::string clean_llm_reply(std::string_view content);

class LocalLlm {
 public:
  LocalLlm(LlmEnv env, std::filesystem::path data_dir);
  // Stops the watchdog and the server.
  ~LocalLlm();
  LocalLlm(const LocalLlm&) = delete;
  LocalLlm& operator=(const LocalLlm&) = delete;

  // The engine shipped beside the program when there is one, else "llama/llama-server" of the
  // data folder (where a downloaded engine is unpacked).
  std::filesystem::path engine_path() const;
  std::filesystem::path model_path(const LocalModel& model) const;  // "LLM/<file>"
  bool downloaded(const LocalModel& model) const;
  // The catalogue entry of the current id (the first entry for an unknown one).
  const LocalModel& selected() const;
  // Makes the id current; an id outside the catalogue makes "qwen35-4b" current.
  void select(std::string_view id);
  // The selected model's file and the engine both exist.
  bool ready() const;

  // One chat request to the server, starting it when needed; the cleaned reply text.
  Result<std::string> complete(std::string_view system, std::string_view user, uint64_t max_tokens,
                               double temperature);
  // Ends a running server; nothing when none runs.
  void stop_server();
  // Ends a server that serves `model` and waits for it, then deletes the model file.
  void delete_model(const LocalModel& model);
  // The port of the running server, if one is recorded.
  std::optional<uint16_t> server_port() const;

 private:
  struct Server {
    std::unique_ptr<ChildProcess> child;
    std::string model_id;
    SteadyTime last_used;
    uint16_t port = 0;
    std::string api_key;
    std::filesystem::path key_file;  // empty once removed
  };
  // Where requests go and the key they carry.
  struct Endpoint {
    uint16_t port = 0;
    std::string api_key;
  };

  Result<Endpoint> ensure_server();
  Result<uint16_t> start_server(const LocalModel& model);
  // Writes a new key into a fresh file only the user can read; the key and the file.
  Result<std::pair<std::string, std::filesystem::path>> write_key_file() const;
  // Removes the key file of the recorded server, if it is still there.
  void remove_key_file_locked();
  // Kills the recorded server, removes its key file and empties the slot.
  void end_server_locked();
  Result<uint16_t> await_health(uint16_t port);
  static bool exited(ChildProcess& child);
  void stop_idle_locked();
  // The watchdog runs while a server is recorded: started with a server, it ends once the slot
  // is empty, so an unused local model costs no thread.
  void ensure_watchdog();
  void watch_idle();

  LlmEnv env_;
  const std::filesystem::path data_dir_;
  mutable std::mutex model_mu_;
  std::string current_id_;
  std::mutex start_mu_;  // one caller at a time makes sure a server runs
  mutable std::mutex slot_mu_;
  std::optional<Server> slot_;
  bool watching_ = false;  // under slot_mu_: the watchdog thread is running
  std::atomic<bool> stopping_{false};
  std::thread watchdog_;  // made and joined under start_mu_ or by the destructor
};

}  // namespace morvane
