// Stopping a recording: the microphone stops, the output volume comes back, a clip that is too
// short or silent ends the dictation, and a usable one is conditioned, optionally saved, and
// handed with its settings, target window, hint and engine to the pipeline thread (pipeline.h).
#pragma once

#include <string_view>

#include "dictation/dictation_host.h"

namespace morvane {

inline constexpr std::string_view kNothingRecordedText =
    "Микрофон не записал звук. Попробуйте ещё раз";
inline constexpr std::string_view kNoVoiceText = "Не слышно голоса. Проверьте микрофон";

// Ends a running recording and starts its pipeline; nothing unless recording. Returns at once.
void stop_dictation(DictationHost& host);

}  // namespace morvane
