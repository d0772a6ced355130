// Installing the local model: the engine (when it is missing, from an archive whose checksum
// the program carries) and the model file of a catalogue entry, each streamed into a ".part"
// file and renamed when complete, with "llm-progress" events; then the model becomes current.
#pragma once

#include <string_view>

#include "ai/ai_host.h"
#include "util/result.h"

namespace morvane {

// Makes the id the current local model, stores it as `ai_model` and sends the state.
void set_local_llm_model(AiHost& host, std::string_view id);

// Runs one download; returns at once with success when one already runs. Ends with the event
// "llm-progress" ["", 1.0] whatever the outcome.
Status download_local_llm(AiHost& host, std::string_view id);

// Called once the speech model is warm: when `ai_auto_download` is on, the local model is not
// ready and no download runs, downloads `ai_model` in the background (the outcome is dropped).
// True when it started a download.
bool auto_download_local_llm(AiHost& host);

}  // namespace morvane
