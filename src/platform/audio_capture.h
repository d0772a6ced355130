// Audio capture: the input devices, the loopback of the default output, and capture streams
// that hand blocks of interleaved samples to a callback on the audio layer's own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "util/result.h"

namespace morvane {

// The sample formats a capture stream can deliver; anything else is `Other`.
enum class SampleFormat : uint8_t { I16, I32, U16, F32, Other };

struct CaptureConfig {
  uint16_t channels = 1;
  uint32_t sample_rate = 16000;
  SampleFormat format = SampleFormat::F32;
  std::string format_name;  // the audio layer's own name of the format, for messages
};

// One block of interleaved frames as the device delivers it; valid only during the callback.
using SampleBlock = std::variant<std::span<const int16_t>, std::span<const int32_t>,
                                 std::span<const uint16_t>, std::span<const float>>;

enum class StreamErrorKind : uint8_t {
  DeviceNotAvailable,  // the device went away (unplugged, removed, the sound server ended)
  StreamInvalidated,   // the stream must be rebuilt
  Other,               // overruns, busy devices, back-end trouble: the stream goes on
};

struct StreamError {
  StreamErrorKind kind = StreamErrorKind::Other;
  std::string text;
};

struct CaptureCallbacks {
  std::function<void(const SampleBlock&)> data;
  std::function<void(const StreamError&)> error;
};

// A capture device: `id` is the audio layer's handle, `name` what the user sees and picks.
struct CaptureDevice {
  std::string id;
  std::string name;
};

// A built stream. It captures once started; destroying it stops the capture, and no callback
// runs after the destructor has returned.
class CaptureStream {
 public:
  virtual ~CaptureStream() = default;
  virtual Status start() = 0;
};

class AudioCapture {
 public:
  virtual ~AudioCapture() = default;
  // The input devices in the audio layer's order; fails when they cannot be enumerated.
  virtual Result<std::vector<CaptureDevice>> input_devices() = 0;
  // The default input device; none when there is none or the audio layer cannot be reached.
  virtual std::optional<CaptureDevice> default_input() = 0;
  // The loopback of the default output device (what the computer plays); none without one.
  virtual std::optional<CaptureDevice> default_output_loopback() = 0;
  // Whether the device records what the default output plays: its loopback, or a source that
  // filters it (a virtual microphone fed by a program that plays into that output). False
  // when that cannot be told.
  virtual bool hears_default_output(const CaptureDevice& device) = 0;
  // The device's default capture configuration; fails when it gives no input.
  virtual Result<CaptureConfig> default_config(const CaptureDevice& device) = 0;
  // A stream on the device with its own channel count and rate and the default buffer size.
  virtual Result<std::unique_ptr<CaptureStream>> build_stream(const CaptureDevice& device,
                                                              const CaptureConfig& config,
                                                              CaptureCallbacks callbacks) = 0;
};

}  // namespace morvane
