// Simulated audio capture: microphones the test adds by name with a configuration, fed with
// sample blocks the test makes. A block or an error goes to every started stream on the
// device, on the test's thread, as the audio layer's thread would deliver it. Enumeration,
// building and starting can be made to fail, and a device can vanish under a running stream.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_capture.h"

namespace morvane::sim {

struct SimStreamSlot;

class SimAudioCapture : public AudioCapture {
 public:
  Result<std::vector<CaptureDevice>> input_devices() override;
  std::optional<CaptureDevice> default_input() override;
  std::optional<CaptureDevice> default_output_loopback() override;
  bool hears_default_output(const CaptureDevice& device) override;
  Result<CaptureConfig> default_config(const CaptureDevice& device) override;
  Result<std::unique_ptr<CaptureStream>> build_stream(const CaptureDevice& device,
                                                      const CaptureConfig& config,
                                                      CaptureCallbacks callbacks) override;

  // Adds a microphone at the end of the list; the first one added is the default.
  void add_microphone(const std::string& name, CaptureConfig config);
  void set_default_input(std::optional<std::string> name);
  // The loopback of the default output; none (the default) means no output device.
  void set_output_loopback(std::optional<CaptureConfig> config);
  // Makes the microphone one that records the default output (a virtual microphone fed from
  // it); the loopback always does.
  void set_hears_output(const std::string& microphone, bool hears);
  // Scripted failures: the text is the audio layer's error.
  void fail_enumeration(std::optional<std::string> text);
  void fail_config(const std::string& device, std::optional<std::string> text);
  void fail_build(const std::string& device, std::optional<std::string> text);
  void fail_start(const std::string& device, std::optional<std::string> text);

  // Delivers a block to the started streams of the device (the loopback's id is "loopback").
  void feed(const std::string& device, const SampleBlock& block);
  void raise_error(const std::string& device, const StreamError& error);
  // Removes the device; its running streams get a "device not available" error.
  void unplug(const std::string& device);
  // Streams built on the device and not yet destroyed (started or not).
  int open_streams(const std::string& device) const;

 private:
  struct Device {
    CaptureConfig config;
    std::optional<std::string> config_error, build_error, start_error;
    bool hears_output = false;
  };
  std::vector<std::shared_ptr<SimStreamSlot>> live_slots(const std::string& device);
  void script(const std::string& device, std::optional<std::string> Device::*field,
              std::optional<std::string> text);

  mutable std::mutex mu_;
  std::vector<std::pair<std::string, Device>> microphones_;
  std::optional<std::string> default_input_;
  std::optional<Device> loopback_;
  std::optional<std::string> enumeration_error_;
  std::vector<std::weak_ptr<SimStreamSlot>> slots_;
};

}  // namespace morvane::sim
