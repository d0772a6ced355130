// The microphone recorder kept in AppState under its own lock. The capture callback shares the
// buffer, the level and the stream-failed flag with it, so those sit behind shared pointers.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace morvane {

inline constexpr uint32_t kRecorderSampleRate = 16000;

// Mono 32-bit float samples at the device rate, appended by the capture callback.
struct SampleBuffer {
  std::mutex mu;
  std::vector<float> samples;
};

// The input level from 0 to 1, updated for every block of samples.
struct LevelCell {
  std::mutex mu;
  float level = 0;
};

struct Recorder {
  std::shared_ptr<void> stream;  // the open input stream; none while not recording
  std::shared_ptr<SampleBuffer> buffer = std::make_shared<SampleBuffer>();
  std::shared_ptr<LevelCell> level = std::make_shared<LevelCell>();
  std::shared_ptr<std::atomic<bool>> stream_failed = std::make_shared<std::atomic<bool>>(false);
  uint32_t sample_rate = kRecorderSampleRate;
};

// An empty recorder: no stream, empty buffer, level 0, not failed, 16000 Hz.
inline Recorder new_recorder() {
  return Recorder{};
}

}  // namespace morvane
