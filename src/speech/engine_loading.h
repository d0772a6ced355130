// Bringing the engine slots of AppState in line with the settings. Each call returns at once.
#pragma once

#include "app/app_state.h"

namespace morvane {

// Empties the whisper slot and broadcasts the state when the file of the `speech_model` setting
// is missing. Loading a present model arrives with the speech engines; until then the slot keeps
// what it holds.
void reload_whisper_engine(const AppHandle& app);
// Empties the GigaAM slot and broadcasts the state when `gigaam` is off or its files are
// missing. Loading arrives with the speech engines.
void reload_gigaam_engine(const AppHandle& app);

}  // namespace morvane
