// Bringing the engine slots in line with the settings: loading on threads of their own, each
// load followed by a warm-up run, and the warm-up after a long idle time. Each call returns at
// once; the threads belong to the speech state, which joins them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "speech/speech_host.h"

namespace morvane {

inline constexpr size_t kWarmUpSamples = 32000;  // 2 s at 16 kHz

// Loads the model of the `speech_model` setting and puts it in the whisper slot, or empties the
// slot (and broadcasts) when its file is missing. The old engine stays usable while the new one
// loads; a load whose model is no longer the chosen one when it ends is dropped.
void reload_whisper_engine(SpeechHost& host);
// Loads GigaAM when the `gigaam` setting is on, its files are present and the slot is empty;
// empties the slot (and broadcasts) when the setting is off or the files are missing.
void reload_gigaam_engine(SpeechHost& host);
// Empties the GigaAM slot so that no load in flight fills it again.
void empty_gigaam_slot(SpeechState& state);

// Thread bodies, run on the speech state's threads.
void load_and_warm_whisper(SpeechHost& host, const std::filesystem::path& path,
                           const std::string& id);
void load_and_warm_gigaam(SpeechHost& host, uint64_t generation);

// 2 s of faint white noise (xorshift32 from a fixed seed), the same on every call.
std::vector<float> warm_up_samples();
// Runs the warm-up recognition on a thread of the speech state, holding its own reference to
// the engine; the dictation controller calls it after a long idle time.
void start_idle_warm_up(SpeechState& state, Clock& clock, EngineRef engine);

}  // namespace morvane
