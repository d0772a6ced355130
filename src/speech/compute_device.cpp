#include "speech/compute_device.h"

#include <algorithm>
#include <cstdlib>

#include "speech/engine_text.h"
#include "text/chars.h"
#include "util/log.h"
#include "util/unicode.h"
#include "whisper.h"

namespace morvane {

namespace {

constexpr std::string_view kVulkanPrefix = "ggml_vulkan: ";
constexpr std::string_view kUsingGpu = "whisper_backend_init_gpu: using";
constexpr std::string_view kNoGpu = "whisper_backend_init_gpu: no GPU found";
constexpr int kLevelInfo = 2;
constexpr int kLevelContinuation = 5;

std::string strip_vendor(std::string_view name) {
  for (std::string_view vendor : {" (NVIDIA)", " (AMD)", " (Intel)"}) {
    while (name.ends_with(vendor)) name.remove_suffix(vendor.size());
  }
  return std::string(name);
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += separator;
    out += p;
  }
  return out;
}

void hook(ggml_log_level level, const char* text, void* user_data) {
  if (text == nullptr) return;
  static_cast<DeviceLog*>(user_data)->on_engine_line(int(level), text);
}

}  // namespace

void DeviceLog::on_engine_line(int level, std::string_view raw) {
  const std::string decoded = to_valid_utf8(raw);
  const std::string_view t = trim_white(decoded);
  if (t.starts_with(kVulkanPrefix)) {
    const std::string_view rest = t.substr(kVulkanPrefix.size());
    if (const size_t eq = rest.find(" = "); eq != std::string_view::npos) {
      std::string_view name = rest.substr(eq + 3);
      name = trim_white(name.substr(0, name.find(" | ")));
      std::lock_guard lock(devices_mu_);
      if (std::find(devices_.begin(), devices_.end(), name) == devices_.end()) {
        devices_.emplace_back(name);
      }
      return;
    }
  }
  if (t.find(kUsingGpu) != std::string_view::npos) {
    std::lock_guard lock(device_mu_);
    device_ = ComputeDevice::GraphicsCard;
    return;
  }
  if (t.find(kNoGpu) != std::string_view::npos) {
    std::lock_guard lock(device_mu_);
    device_ = ComputeDevice::Processor;
    return;
  }
  if (level > kLevelInfo && level != kLevelContinuation && !t.empty()) {
    log_line("whisper: " + std::string(t));
  }
}

std::string DeviceLog::label() const {
  ComputeDevice device;
  {
    std::lock_guard lock(device_mu_);
    device = device_;
  }
  if (device == ComputeDevice::Processor) return "Процессор";
  if (device == ComputeDevice::Undetermined) return {};
  const std::vector<std::string> names = devices();
  if (names.empty()) return "Видеокарта";
  return "Видеокарта " + strip_vendor(names.front());
}

std::vector<std::string> DeviceLog::devices() const {
  std::lock_guard lock(devices_mu_);
  return devices_;
}

DeviceLog& engine_device_log() {
  static DeviceLog log;
  return log;
}

void install_whisper_log_hook() {
  whisper_log_set(hook, &engine_device_log());
}

std::optional<uint32_t> gpu_load_percent() {
  return std::nullopt;
}

std::string compute_device_label() {
  return engine_device_log().label();
}

std::string gpu_report() {
  std::optional<std::string> hint;
  if (const char* value = std::getenv("VK_DRIVER_FILES"); value && is_valid_utf8(value)) {
    hint = value;
  }
  return format_gpu_report(engine_device_log(), hint);
}

std::string format_gpu_report(const DeviceLog& log, std::optional<std::string> loader_hint) {
  // Display adapters and driver manifests live in the Windows registry and driver store; this
  // OS has neither, so those lines say none.
  const std::vector<std::string> devices = log.devices();
  const std::string label = log.label();
  return "Видеокарты: \n"
         "Vulkan прописан в реестре: нет\n"
         "Файлы драйверов Vulkan: нет\n"
         "Подсказка загрузчику: " +
         loader_hint.value_or("нет") + "\n" +
         "Vulkan нашёл: " + (devices.empty() ? std::string("ничего") : join(devices, "; ")) + "\n" +
         "Распознавание: " + (label.empty() ? std::string("модель не загружена") : label);
}

}  // namespace morvane
