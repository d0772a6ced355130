// The speech engines as the shell's hosts reach them: the loaded engine for a language, the wait
// while a model loads and long-audio recognition under the program's dictation flag and clock.
#pragma once

#include <atomic>
#include <span>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "speech/engine.h"
#include "speech/transcript_segment.h"
#include "util/result.h"

namespace morvane {

// For "ru" the GigaAM engine when it is loaded and either chosen or the only one; else whisper.
EngineRef loaded_engine_for(App& app, std::string_view language);

// Waits while a speech model is being loaded, at most a minute; a raised `cancel` ends the wait.
void wait_while_model_loads(App& app, const std::atomic<bool>* cancel = nullptr);

// A long recognition that pauses while a dictation runs and stops when `cancel` is raised.
Result<std::vector<TranscriptSegment>> recognize_long(App& app, const EngineRef& engine,
                                                      std::span<const float> samples,
                                                      std::string_view language,
                                                      LongAudioProgress& progress,
                                                      CancelFlag cancel);

}  // namespace morvane
