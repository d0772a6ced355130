// Audio capture over PulseAudio: the sources that are not monitors are the input devices (named
// by their description), the monitor of the default sink is the output's loopback, and a
// capture stream is a record stream whose blocks reach the callback on the loop thread.
#pragma once

#include <memory>

#include "platform/audio_capture.h"
#include "platform/linux/pulse_connection.h"

namespace morvane::linux_os {

class PulseAudioCapture : public AudioCapture {
 public:
  explicit PulseAudioCapture(std::shared_ptr<PulseConnection> pulse);

  Result<std::vector<CaptureDevice>> input_devices() override;
  std::optional<CaptureDevice> default_input() override;
  std::optional<CaptureDevice> default_output_loopback() override;
  // The default sink's monitor, reached from the device itself or through the master sources
  // of the filter sources (remaps, virtual sources) in between.
  bool hears_default_output(const CaptureDevice& device) override;
  // The source's own rate and channels; its own sample format when it is 16- or 32-bit integer
  // or 32-bit float, else 32-bit float, which the server converts to.
  Result<CaptureConfig> default_config(const CaptureDevice& device) override;
  Result<std::unique_ptr<CaptureStream>> build_stream(const CaptureDevice& device,
                                                      const CaptureConfig& config,
                                                      CaptureCallbacks callbacks) override;

 private:
  std::shared_ptr<PulseConnection> pulse_;
};

}  // namespace morvane::linux_os
