// The microphone recorder kept in AppState under its own lock. The capture callback shares the
// buffer, the level and the stream-failed flag with it, so those sit behind shared pointers.
//
// Threads: open_microphone, stop_recorder and discard_recorder run on the caller's thread with
// the Recorder lock held. The audio layer's thread runs the capture callbacks; they never take
// the Recorder lock. The data callback takes the buffer lock and, inside it, the level lock;
// nothing takes those two in the other order.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio_capture.h"
#include "util/result.h"

namespace morvane {

inline constexpr uint32_t kRecorderSampleRate = 16000;
inline constexpr float kBoostedMicGain = 2.5f;  // the gain with `boost_mic` on; 1.0 without
inline constexpr float kLevelDecay = 0.6f;      // the level's fall per block
inline constexpr float kLevelScale = 3.0f;      // a block's peak times this is its level

// The display texts of open_microphone's own failures (carried untranslated).
inline constexpr std::string_view kNoMicrophoneText = "Микрофон не найден";
inline constexpr std::string_view kMicrophoneSilentText = "Микрофон не отдаёт звук";
inline constexpr std::string_view kUnsupportedFormatText = "Формат звука {} не поддерживается";
// The notice when the device goes away during a recording, which then ends.
inline constexpr std::string_view kMicrophoneLostText = "Микрофон отключился, запись остановлена";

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
  std::unique_ptr<CaptureStream> stream;  // the open input stream; none while not recording
  std::shared_ptr<SampleBuffer> buffer = std::make_shared<SampleBuffer>();
  std::shared_ptr<LevelCell> level = std::make_shared<LevelCell>();
  std::shared_ptr<std::atomic<bool>> stream_failed = std::make_shared<std::atomic<bool>>(false);
  // The rate of the last device opened; 16000 before any.
  uint32_t sample_rate = kRecorderSampleRate;
  // Whether the open device records the default output (a virtual microphone fed through it),
  // which then must not be turned down while recording.
  bool hears_output = false;
};

// An empty recorder: no stream, empty buffer, level 0, not failed, 16000 Hz.
inline Recorder new_recorder() {
  return Recorder{};
}

// Opens the input device named `device_name` (exactly; the default device when the name is
// empty or matches none) and starts capturing into the recorder, each frame mixed to mono,
// multiplied by `gain` and clamped to [-1, 1]. On failure the error text is one of the texts
// above (the format text already filled) or the audio layer's own; a stream held from before
// stays as it was.
Status open_microphone(Recorder& recorder, AudioCapture& capture, const std::string& device_name,
                       float gain);

// Stops the capture and returns what it captured, at 16 kHz.
std::vector<float> stop_recorder(Recorder& recorder);

// Stops the capture and throws the audio away.
void discard_recorder(Recorder& recorder);

// The recorder's current input level; 0 before its first microphone.
float recorder_level(const Recorder& recorder);

// The names of the input devices for the settings page and the report; fails when they cannot
// be enumerated.
Result<std::vector<std::string>> list_input_devices(AudioCapture& capture);

}  // namespace morvane
