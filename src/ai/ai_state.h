// The AI subsystem's share of the program state: its configuration, the local model service
// (made once, at start-up or on first use) and the record of a running local-model download.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "ai/ai_config.h"
#include "util/guarded.h"

namespace morvane {

class LocalLlm;

struct LlmDownloadState {
  std::string id;         // the catalogue id being downloaded
  double fraction = 0.0;  // 0 to 1 over the engine and the model
};

struct AiState {
  AiConfig config;  // set before the subsystem starts, read-only afterwards
  Guarded<std::shared_ptr<LocalLlm>> local;
  Guarded<std::optional<LlmDownloadState>> download;
  // Raised when the program ends: a download in flight stops and drops its partial file.
  std::atomic<bool> stopping{false};
};

}  // namespace morvane
