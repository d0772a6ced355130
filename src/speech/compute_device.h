// The compute device that recognition uses, as the engine's own log tells it, and the graphics
// diagnostics of the report. whisper.cpp's log callback is process-wide, so the record it feeds
// is one per process too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

enum class ComputeDevice : uint8_t { Processor = 0, GraphicsCard = 1, Undetermined = 2 };

// What the engine's log lines said about devices.
class DeviceLog {
 public:
  // One line of the engine's log (levels as ggml numbers them: 1 debug ... 4 error, 5
  // continuation): device lines are remembered, the back-end choice noted, other warnings and
  // errors go to the program's log as "whisper: <text>".
  void on_engine_line(int level, std::string_view text);
  // "Процессор", "Видеокарта <first device>", or "" before the engine said anything.
  std::string label() const;
  std::vector<std::string> devices() const;

 private:
  mutable std::mutex devices_mu_;
  std::vector<std::string> devices_;
  mutable std::mutex device_mu_;
  ComputeDevice device_ = ComputeDevice::Undetermined;
};

// The record of the process's engine log.
DeviceLog& engine_device_log();
// Makes the engine and its compute back ends log into engine_device_log(). First thing at
// start-up, before any model loads.
void install_whisper_log_hook();
// The busiest graphics card's load in percent, as its driver reports it (the AMD and Intel
// drivers offer "gpu_busy_percent" in sysfs); none when no driver offers a figure (shown as
// "?"). The figure covers every program, this one included.
std::optional<uint32_t> gpu_load_percent();
// The same from a folder laid out like /sys/class/drm.
std::optional<uint32_t> gpu_busy_percent(const std::filesystem::path& drm_folder);

std::string compute_device_label();
// Six lines: adapters, driver registration, driver manifests, the loader hint, the Vulkan
// devices found and the recognition device.
std::string gpu_report();
// gpu_report from its parts; `loader_hint` is the value of VK_DRIVER_FILES, `adapters` the
// graphics devices the engine reports, `manifests` the Vulkan driver manifests installed.
std::string format_gpu_report(const DeviceLog& log, std::optional<std::string> loader_hint,
                              const std::vector<std::string>& adapters = {},
                              const std::vector<std::string>& manifests = {});
// The Vulkan driver manifests (*.json) in the loader's standard folders below `root` ("/").
std::vector<std::string> vulkan_driver_manifests(const std::filesystem::path& root);

}  // namespace morvane
