/*
 * Turns a clip of samples into a WAV file in two steps: a free name built from the local time is
 * claimed in the folder, then the encoded bytes are written under it. DictationClip puts a lock
 * and a remembered path around this, so its callers on different threads share one file.
 */
#include "dictation/saved_recordings.h"

#include <ctime>
#include <system_error>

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

}  // namespace

std::string recording_file_name(WallTime when) {
  return local_stamp(when) + ".wav";
}

std::optional<fs::path> save_recording(const fs::path& folder, WallTime when,
                                       const std::vector<float>& samples) {
  std::error_code ec;
  fs::create_directories(folder, ec);  // a failure shows in the claim below
  Result<std::vector<fs::path>> names = claim_free_names(folder, local_stamp(when), {".wav"});
  if (!names) return std::nullopt;
  const fs::path path = names->front();
  if (!write_file_atomic(path, encode_wav(samples))) {
    fs::remove(path, ec);  // the empty name claimed above; a full disk keeps no stub
    return std::nullopt;
  }
  return path;
}

std::optional<fs::path> DictationClip::keep(const fs::path& folder, WallTime when) {
  std::lock_guard lock(mu_);
  // The lock is held through the write, so a second caller waits and gets the same path. A failed
  // save leaves saved_ empty, and the next call tries again.
  if (!saved_) saved_ = save_recording(folder, when, samples);
  return saved_;
}

}  // namespace morvane
