// The speech engines' part of the program's shared state: the two engine slots, the loads in
// flight, the model download in progress and the threads that load and warm up the engines.
// Lock order where several are held: `gigaam_engine`, then `downloading`.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "speech/engine.h"
#include "util/thread_set.h"
#include "util/clock.h"
#include "util/guarded.h"
#include "util/result.h"

namespace morvane {

// How engines are loaded; the real loaders unless a test puts its own.
struct EngineLoaders {
  std::function<Result<EngineRef>(const std::filesystem::path& file, std::string_view id)> whisper;
  std::function<Result<EngineRef>(const std::filesystem::path& data_dir)> gigaam;
};
EngineLoaders real_engine_loaders();

struct SpeechState {
  // The loaded engines; null when none.
  Guarded<EngineRef> whisper_engine;
  Guarded<EngineRef> gigaam_engine;
  // Raised by every emptying of the GigaAM slot (under its lock), so a load that started before
  // does not fill the slot again.
  std::atomic<uint64_t> gigaam_generation{0};
  // Id of the speech model being downloaded.
  Guarded<std::optional<std::string>> downloading;
  // Whisper loads in flight; model_loading is set while there is at least one.
  Guarded<int> whisper_loads;
  std::atomic<bool> model_loading{false};
  // When an engine was last loaded or used for a dictation.
  Guarded<std::optional<SteadyTime>> last_engine_use;
  // Set by the dictation controller while a dictation runs; long jobs step aside.
  std::atomic<bool> dictation_active{false};
  // Raised when the program ends: a model download in flight stops and drops its partial file.
  std::atomic<bool> stopping{false};
  // Set once before any load (tests put their own).
  EngineLoaders loaders = real_engine_loaders();
  // Last, so its threads are joined before the rest of the record goes away.
  ThreadSet threads;
};

}  // namespace morvane
