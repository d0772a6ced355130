// Dictation recordings kept as WAV files in the folder "Audio" of the data folder, one file per
// dictation, named after the local date and time of the save. The program never lists or deletes
// them.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "store/data_store.h"
#include "util/clock.h"

namespace morvane {

// "%Y-%m-%d_%H-%M-%S.wav" in local time, e.g. "2025-03-07_14-05-09.wav".
std::string recording_file_name(WallTime when);

// Writes the 16 kHz clip into `folder` (created with its parents when missing; the store's
// "Audio", copied out so the write runs off the main lock), named after `when`. A name already
// taken within the same second gets "-2", "-3", ... before ".wav", so no recording replaces
// another. Gives the path written, or none when the write failed: saving never fails a
// dictation.
std::optional<std::filesystem::path> save_recording(const std::filesystem::path& folder,
                                                    WallTime when,
                                                    const std::vector<float>& samples);

// The conditioned clip of one stopped dictation, shared by its pipeline and its watchdog so that
// either can keep it as a recording when its recognition fails. It is written at most once: a
// clip already saved at the stop, or by the other of the two, gives that file again.
class DictationClip {
 public:
  explicit DictationClip(std::vector<float> clip) : samples(std::move(clip)) {}

  const std::vector<float> samples;

  // The path of the clip's recording in `folder`, written now (named after `when`) unless it was
  // written before; none when the write failed.
  std::optional<std::filesystem::path> keep(const std::filesystem::path& folder, WallTime when);

 private:
  std::mutex mu_;
  std::optional<std::filesystem::path> saved_;
};

}  // namespace morvane
