// Dictation recordings kept as WAV files in the folder "Audio" of the data folder, one file per
// dictation, named after the local date and time of the save. The program never lists or deletes
// them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "store/data_store.h"
#include "util/clock.h"

namespace morvane {

// "%Y-%m-%d_%H-%M-%S.wav" in local time, e.g. "2025-03-07_14-05-09.wav".
std::string recording_file_name(WallTime when);

// Writes the 16 kHz clip to the folder "Audio" (created with its parents when missing), named after
// the store's clock. A name already taken within the same second gets "-2", "-3", ... before
// ".wav", so no recording replaces another. Folder and file errors are dropped silently: saving
// never fails a dictation. The caller holds the main lock.
void save_dictation_audio(const DataStore& store, const std::vector<float>& samples);

// The same for a folder and time copied out of the store, so the write can run off the main lock.
void save_recording(const std::filesystem::path& folder, WallTime when,
                    const std::vector<float>& samples);

}  // namespace morvane
