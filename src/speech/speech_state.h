// The speech engines' part of the program's shared state: the two engine slots and the model
// download in progress. Lock order where several are held: `gigaam_engine`, then `downloading`.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "speech/engine.h"
#include "util/guarded.h"

namespace morvane {

struct SpeechState {
  // The loaded engines; null when none.
  Guarded<EngineRef> whisper_engine;
  Guarded<EngineRef> gigaam_engine;
  // Id of the speech model being downloaded.
  Guarded<std::optional<std::string>> downloading;
  std::atomic<bool> model_loading{false};
};

}  // namespace morvane
