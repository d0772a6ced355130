#include "dictation/saved_recordings.h"

#include <ctime>
#include <system_error>

#include "dictation/audio_dir.h"
#include "dictation/wav.h"
#include "util/files.h"

namespace morvane {

namespace fs = std::filesystem;

namespace {

std::string local_stamp(WallTime when) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
  return stamp;
}

// The first free name: "<stamp>.wav", then "<stamp>-2.wav", "<stamp>-3.wav", ...
fs::path free_recording_path(const fs::path& folder, WallTime when) {
  std::string stamp = local_stamp(when);
  fs::path candidate = folder / (stamp + ".wav");
  std::error_code ec;
  for (int n = 2; fs::exists(candidate, ec) || ec; ++n) {
    if (ec) return {};  // the folder cannot be read; give up quietly
    candidate = folder / (stamp + "-" + std::to_string(n) + ".wav");
  }
  return candidate;
}

}  // namespace

std::string recording_file_name(WallTime when) {
  return local_stamp(when) + ".wav";
}

void save_dictation_audio(const DataStore& store, const std::vector<float>& samples) {
  save_recording(audio_dir(store), store.clock->wall_now(), samples);
}

std::optional<fs::path> save_recording(const fs::path& folder, WallTime when,
                                       const std::vector<float>& samples) {
  std::error_code ec;
  fs::create_directories(folder, ec);  // a failure shows in the write below
  fs::path path = free_recording_path(folder, when);
  if (path.empty() || !write_file_atomic(path, encode_wav(samples))) return std::nullopt;
  return path;
}

std::optional<fs::path> DictationClip::keep(const fs::path& folder, WallTime when) {
  std::lock_guard lock(mu_);
  if (!saved_) saved_ = save_recording(folder, when, samples);
  return saved_;
}

}  // namespace morvane
