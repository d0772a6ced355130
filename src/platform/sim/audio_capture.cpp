/*
 * Simulates an audio backend in which a built stream has two halves: a SimCaptureStream owned by
 * the caller and a SimStreamSlot that the capture object refers to only weakly. build_stream makes
 * both, start() opens the slot for delivery, and feed or raise_error then runs the callbacks on
 * the calling thread. mu_ guards the device and slot lists, while each slot has its own mutex for
 * delivery. live_slots copies strong references out under mu_, so mu_ is free again when a
 * callback runs and the callback may query the capture object.
 */
#include "platform/sim/audio_capture.h"

#include <algorithm>

namespace morvane::sim {

// The id given out for the loopback, by which later calls tell it from the microphones, whose id
// is their name.
inline constexpr std::string_view kLoopbackId = "loopback";

// One built stream as the simulation sees it. `call_mu` is held while a callback runs and by
// the stream's destructor, so no callback runs after the stream is gone.
struct SimStreamSlot {
  std::string device;
  CaptureCallbacks callbacks;
  // Not recursive: a callback must not start or destroy its own stream, as both take this mutex
  // while the delivering thread already holds it.
  std::mutex call_mu;
  bool started = false;
  bool closed = false;
};

namespace {

class SimCaptureStream : public CaptureStream {
 public:
  SimCaptureStream(std::shared_ptr<SimStreamSlot> slot, std::optional<std::string> start_error)
      : slot_(std::move(slot)), start_error_(std::move(start_error)) {}
  ~SimCaptureStream() override {
    // Waits for a callback in progress to finish. A feed may still hold the slot afterwards, and
    // the closed flag then makes it skip the callbacks.
    std::lock_guard lock(slot_->call_mu);
    slot_->closed = true;
  }
  Status start() override {
    // A scripted failure leaves started false, so the stream exists and counts as open but
    // receives nothing. The text was fixed when the stream was built, so a later fail_start does
    // not affect it.
    if (start_error_) return err(*start_error_);
    std::lock_guard lock(slot_->call_mu);
    slot_->started = true;
    return {};
  }

 private:
  std::shared_ptr<SimStreamSlot> slot_;
  std::optional<std::string> start_error_;
};

}  // namespace

Result<std::vector<CaptureDevice>> SimAudioCapture::input_devices() {
  std::lock_guard lock(mu_);
  if (enumeration_error_) return err(*enumeration_error_);
  std::vector<CaptureDevice> out;
  for (const auto& [name, device] : microphones_) out.push_back({name, name});
  return out;
}

std::optional<CaptureDevice> SimAudioCapture::default_input() {
  std::lock_guard lock(mu_);
  if (!default_input_) return std::nullopt;
  return CaptureDevice{*default_input_, *default_input_};
}

std::optional<CaptureDevice> SimAudioCapture::default_output_loopback() {
  std::lock_guard lock(mu_);
  if (!loopback_) return std::nullopt;
  return CaptureDevice{std::string(kLoopbackId), "Loopback"};
}

bool SimAudioCapture::hears_default_output(const CaptureDevice& device) {
  std::lock_guard lock(mu_);
  if (device.id == kLoopbackId) return loopback_.has_value();
  for (const auto& [name, d] : microphones_) {
    if (name == device.id) return d.hears_output;
  }
  return false;
}

Result<CaptureConfig> SimAudioCapture::default_config(const CaptureDevice& device) {
  std::lock_guard lock(mu_);
  const Device* found = nullptr;
  // Points into the members without copying, which is valid only while mu_ is held; the config is
  // copied into the result before the lock is released.
  if (device.id == kLoopbackId && loopback_) found = &*loopback_;
  for (const auto& [name, d] : microphones_) {
    if (name == device.id) found = &d;
  }
  if (!found) return err("device not found");
  if (found->config_error) return err(*found->config_error);
  return found->config;
}

Result<std::unique_ptr<CaptureStream>> SimAudioCapture::build_stream(const CaptureDevice& device,
                                                                     const CaptureConfig&,
                                                                     CaptureCallbacks callbacks) {
  std::lock_guard lock(mu_);
  std::optional<std::string> start_error;
  // Scripted failures belong to microphones. A device that matches none, such as the loopback,
  // leaves start_error empty and builds without one.
  for (const auto& [name, d] : microphones_) {
    if (name != device.id) continue;
    if (d.build_error) return err(*d.build_error);
    start_error = d.start_error;
  }
  auto slot = std::make_shared<SimStreamSlot>();
  slot->device = device.id;
  slot->callbacks = std::move(callbacks);
  // Stored as a weak reference, so the slot's lifetime follows the stream and the entry expires
  // once the stream is destroyed.
  slots_.push_back(slot);
  return std::unique_ptr<CaptureStream>(
      std::make_unique<SimCaptureStream>(std::move(slot), std::move(start_error)));
}

void SimAudioCapture::add_microphone(const std::string& name, CaptureConfig config) {
  std::lock_guard lock(mu_);
  // The three empty braces are config_error, build_error and start_error, so a new microphone
  // works until a failure is scripted.
  microphones_.push_back({name, Device{std::move(config), {}, {}, {}, false}});
  // This also applies after the default was cleared: add A, unplug A, add B, and B becomes the
  // default.
  if (!default_input_) default_input_ = name;
}

void SimAudioCapture::set_default_input(std::optional<std::string> name) {
  std::lock_guard lock(mu_);
  default_input_ = std::move(name);
}

void SimAudioCapture::set_output_loopback(std::optional<CaptureConfig> config) {
  std::lock_guard lock(mu_);
  loopback_.reset();
  if (config) loopback_ = Device{std::move(*config), {}, {}, {}, true};
}

void SimAudioCapture::set_hears_output(const std::string& microphone, bool hears) {
  std::lock_guard lock(mu_);
  for (auto& [name, d] : microphones_) {
    if (name == microphone) d.hears_output = hears;
  }
}

void SimAudioCapture::fail_enumeration(std::optional<std::string> text) {
  std::lock_guard lock(mu_);
  enumeration_error_ = std::move(text);
}

// The member pointer picks which of the three errors to set, so the public methods for them share
// one locked loop. Passing nullopt ends the failure, and a name that matches no microphone changes
// nothing.
void SimAudioCapture::script(const std::string& device, std::optional<std::string> Device::*field,
                             std::optional<std::string> text) {
  std::lock_guard lock(mu_);
  for (auto& [name, d] : microphones_) {
    if (name == device) d.*field = text;
  }
}

void SimAudioCapture::fail_config(const std::string& device, std::optional<std::string> text) {
  script(device, &Device::config_error, std::move(text));
}

void SimAudioCapture::fail_build(const std::string& device, std::optional<std::string> text) {
  script(device, &Device::build_error, std::move(text));
}

void SimAudioCapture::fail_start(const std::string& device, std::optional<std::string> text) {
  script(device, &Device::start_error, std::move(text));
}

std::vector<std::shared_ptr<SimStreamSlot>> SimAudioCapture::live_slots(const std::string& device) {
  std::lock_guard lock(mu_);
  std::vector<std::shared_ptr<SimStreamSlot>> out;
  // Expired entries are dropped here, so the list does not keep growing as streams come and go
  // between deliveries.
  std::erase_if(slots_, [](const auto& weak) { return weak.expired(); });
  for (const auto& weak : slots_) {
    // lock() can still yield null after the pruning, because a stream is destroyed without taking
    // mu_.
    if (auto slot = weak.lock(); slot && slot->device == device) out.push_back(slot);
  }
  return out;
}

void SimAudioCapture::feed(const std::string& device, const SampleBlock& block) {
  for (const auto& slot : live_slots(device)) {
    // The flags are tested under call_mu because the stream may have been destroyed since
    // live_slots returned; holding it through the callback makes the destructor wait.
    std::lock_guard call(slot->call_mu);
    if (slot->started && !slot->closed && slot->callbacks.data) slot->callbacks.data(block);
  }
}

void SimAudioCapture::raise_error(const std::string& device, const StreamError& error) {
  for (const auto& slot : live_slots(device)) {
    std::lock_guard call(slot->call_mu);
    if (slot->started && !slot->closed && slot->callbacks.error) slot->callbacks.error(error);
  }
}

void SimAudioCapture::unplug(const std::string& device) {
  {
    // The device leaves the list first, so an error callback that enumerates devices no longer
    // finds it. The scope must end before raise_error, which locks mu_ again through live_slots
    // and would otherwise deadlock.
    std::lock_guard lock(mu_);
    std::erase_if(microphones_, [&](const auto& m) { return m.first == device; });
    if (default_input_ == device) default_input_.reset();
  }
  raise_error(device, {StreamErrorKind::DeviceNotAvailable, "device not available"});
}

int SimAudioCapture::open_streams(const std::string& device) const {
  std::lock_guard lock(mu_);
  return static_cast<int>(std::count_if(slots_.begin(), slots_.end(), [&](const auto& weak) {
    auto slot = weak.lock();
    return slot && slot->device == device && !slot->closed;
  }));
}

}  // namespace morvane::sim
