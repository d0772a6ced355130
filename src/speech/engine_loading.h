// Bringing the engine slots in line with the settings. Each call returns at once.
#pragma once

#include "speech/speech_host.h"

namespace morvane {

// Empties the whisper slot and broadcasts the state when the file of the `speech_model` setting
// is missing. Loading a present model arrives with the speech engines; until then the slot keeps
// what it holds.
void reload_whisper_engine(SpeechHost& host);
// Empties the GigaAM slot and broadcasts the state when `gigaam` is off or its files are
// missing. Loading arrives with the speech engines.
void reload_gigaam_engine(SpeechHost& host);

}  // namespace morvane
