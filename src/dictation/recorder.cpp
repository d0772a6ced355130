/*
 * Captures a microphone into a shared mono buffer and hands the audio over at 16 kHz.
 * open_microphone picks a device and builds a stream whose callbacks hold their own references to
 * the buffer, the level and the failure flag. Blocks are stored at the device rate and resampled
 * only in stop_recorder. Stopping and discarding both end the stream before they empty the buffer,
 * or a late block could still land in it.
 */
#include "dictation/recorder.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "dictation/clip.h"
#include "util/i18n.h"
#include "util/log.h"

namespace morvane {

namespace {

// What the data callback of one stream owns.
struct MicSink {
  std::shared_ptr<SampleBuffer> buffer;
  std::shared_ptr<LevelCell> level;
  size_t channels = 1;
  float gain = 1.0f;
};

// Dividing by 32768 maps -32768 to exactly -1 and 32767 to just under 1.
float to_float(int16_t x) {
  return static_cast<float>(x) * 0x1p-15f;
}
float to_float(int32_t x) {
  return static_cast<float>(x) * 0x1p-31f;
}
// Unsigned samples centre on 32768: 0 gives -1, 32768 gives 0 and 65535 just under 1.
float to_float(uint16_t x) {
  return static_cast<float>(static_cast<int32_t>(x) - 32768) * 0x1p-15f;
}
// A sample that is not a number counts as silence, so nothing later has to order one.
float to_float(float x) {
  return std::isnan(x) ? 0.0f : x;
}

template <class T>
void push_mic_samples(std::span<const T> block, const MicSink& sink) {
  std::lock_guard samples_lock(sink.buffer->mu);
  std::vector<float>& out = sink.buffer->samples;
  const size_t frames = block.size() / sink.channels;  // a trailing partial frame is dropped
  float peak = 0;
  for (size_t f = 0; f < frames; ++f) {
    float sum = 0;
    for (size_t c = 0; c < sink.channels; ++c) sum += to_float(block[f * sink.channels + c]);
    // With two channels and a gain of 2.5, samples 0.2 and 0.4 average 0.3 and are stored as 0.75;
    // an average of 0.6 would reach 1.5 and is clamped to 1 below.
    float v = sum / static_cast<float>(sink.channels) * sink.gain;
    if (std::isnan(v)) v = 0;  // +inf and -inf in one frame
    v = std::min(std::max(v, -1.0f), 1.0f);
    out.push_back(v);
    peak = std::max(peak, std::fabs(v));
  }
  std::lock_guard level_lock(sink.level->mu);
  // The level rises at once and falls gradually: a peak of 0.2 gives 0.6, and silent blocks after
  // it give 0.36, then 0.216.
  sink.level->level = std::max(sink.level->level * kLevelDecay, std::min(peak * kLevelScale, 1.0f));
}

// Only a lost device or an invalidated stream sets the flag; other errors are logged and leave it
// as it is.
void on_stream_error(const StreamError& error, std::atomic<bool>& stream_failed) {
  log_line("audio error: " + error.text);
  if (error.kind == StreamErrorKind::DeviceNotAvailable ||
      error.kind == StreamErrorKind::StreamInvalidated) {
    stream_failed.store(true);
  }
}

// An empty name skips the enumeration, so the default device can open even where listing fails.
// With a name, a failed listing is an error, not a fallback; among devices of the same name the
// first wins.
Result<CaptureDevice> choose_device(AudioCapture& capture, const std::string& name) {
  if (!name.empty()) {
    Result<std::vector<CaptureDevice>> devices = capture.input_devices();
    if (!devices) return err(devices.error());
    for (const CaptureDevice& d : *devices) {
      if (d.name == name) return d;
    }
  }
  std::optional<CaptureDevice> fallback = capture.default_input();
  if (!fallback) return err(std::string(kNoMicrophoneText));
  return *fallback;
}

CaptureCallbacks mic_callbacks(const Recorder& recorder, const CaptureConfig& config, float gain) {
  // Copies the shared pointers, so the callbacks do not depend on the Recorder's address. A
  // channel count of zero becomes 1, because push_mic_samples divides by it.
  MicSink sink{recorder.buffer, recorder.level, std::max<size_t>(config.channels, 1), gain};
  return {[sink](const SampleBlock& block) {
            std::visit([&](auto span) { push_mic_samples(span, sink); }, block);
          },
          [failed = recorder.stream_failed](const StreamError& e) { on_stream_error(e, *failed); }};
}

void clear_level(const Recorder& recorder) {
  std::lock_guard lock(recorder.level->mu);
  recorder.level->level = 0;
}

}  // namespace

Status open_microphone(Recorder& recorder, AudioCapture& capture, const std::string& device_name,
                       float gain) {
  Result<CaptureDevice> device = choose_device(capture, device_name);
  if (!device) return err(device.error());
  Result<CaptureConfig> config = capture.default_config(*device);
  if (!config) {
    log_line("audio: " + device->name + ": " + config.error());
    return err(std::string(kMicrophoneSilentText));
  }
  recorder.sample_rate = config->sample_rate;
  {
    std::lock_guard lock(recorder.buffer->mu);
    recorder.buffer->samples.clear();
  }
  // The flag and the buffer are reset before the new stream is built, so nothing its callbacks
  // write is wiped.
  recorder.stream_failed->store(false);
  if (config->format == SampleFormat::Other) {
    return err(t_format(kUnsupportedFormatText, {config->format_name}));
  }
  Result<std::unique_ptr<CaptureStream>> stream =
      capture.build_stream(*device, *config, mic_callbacks(recorder, *config, gain));
  if (!stream) return err(stream.error());
  // A stream that fails to start is destroyed with the local variable, while recorder.stream keeps
  // what it held.
  if (Status started = (*stream)->start(); !started) return started;
  recorder.stream.reset();
  recorder.stream = std::move(*stream);
  recorder.hears_output = capture.hears_default_output(*device);
  return {};
}

std::vector<float> stop_recorder(Recorder& recorder) {
  // Comes first, since a block arriving later would raise the level again after clear_level.
  recorder.stream.reset();
  clear_level(recorder);
  std::vector<float> taken;
  {
    std::lock_guard lock(recorder.buffer->mu);
    // The swap keeps the lock short and leaves the buffer empty; resampling then works on the
    // private copy.
    taken.swap(recorder.buffer->samples);
  }
  return resample_to_16k(taken, recorder.sample_rate);
}

void discard_recorder(Recorder& recorder) {
  recorder.stream.reset();
  {
    std::lock_guard lock(recorder.buffer->mu);
    recorder.buffer->samples.clear();
  }
  clear_level(recorder);
}

float recorder_level(const Recorder& recorder) {
  // A Recorder that has been moved from holds a null level.
  if (!recorder.level) return 0;
  std::lock_guard lock(recorder.level->mu);
  return recorder.level->level;
}

Result<std::vector<std::string>> list_input_devices(AudioCapture& capture) {
  Result<std::vector<CaptureDevice>> devices = capture.input_devices();
  if (!devices) return err(devices.error());
  std::vector<std::string> names;
  for (CaptureDevice& d : *devices) {
    // choose_device takes an empty name to mean the default device, so a nameless one could not be
    // selected from the list.
    if (!d.name.empty()) names.push_back(std::move(d.name));
  }
  return names;
}

}  // namespace morvane
