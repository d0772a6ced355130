/*
 * Turns the engine's log lines into a record of the graphics devices and of the device chosen, and
 * builds the label and the diagnostics report from it. Lines travel from the whisper callback
 * through hook() to the one DeviceLog of the process, which label() and devices() read back. The
 * device list and the choice have a mutex each, and the two are never held together. The load
 * figure and the driver manifests come from the file system instead and need no log.
 */
#include "speech/compute_device.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "ggml-backend.h"
#include "speech/engine_text.h"
#include "text/chars.h"
#include "util/join.h"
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

// Cuts the vendor off the end of a name, as often as it repeats: "Card (AMD) (AMD)" becomes
// "Card".
std::string strip_vendor(std::string_view name) {
  for (std::string_view vendor : {" (NVIDIA)", " (AMD)", " (Intel)"}) {
    while (name.ends_with(vendor)) name.remove_suffix(vendor.size());
  }
  return std::string(name);
}

// The graphics devices of the loaded back ends, as "<name> (<description>)"; none before the
// engine's back ends are loaded.
std::vector<std::string> engine_graphics_devices() {
  std::vector<std::string> out;
  for (size_t i = 0; i < ggml_backend_dev_count(); ++i) {
    ggml_backend_dev_t dev = ggml_backend_dev_get(i);
    const enum ggml_backend_dev_type type = ggml_backend_dev_type(dev);
    // Both separate and integrated graphics count; the processor and other device types are left
    // out.
    if (type != GGML_BACKEND_DEVICE_TYPE_GPU && type != GGML_BACKEND_DEVICE_TYPE_IGPU) continue;
    out.push_back(to_valid_utf8(std::string(ggml_backend_dev_name(dev)) + " (" +
                                ggml_backend_dev_description(dev) + ")"));
  }
  return out;
}

void hook(ggml_log_level level, const char* text, void* user_data) {
  if (text == nullptr) return;
  // The pointer is the DeviceLog that install_whisper_log_hook registered along with this
  // function.
  static_cast<DeviceLog*>(user_data)->on_engine_line(int(level), text);
}

}  // namespace

void DeviceLog::on_engine_line(int level, std::string_view raw) {
  // The views below point into this string, so it has to live until the end of the call.
  const std::string decoded = to_valid_utf8(raw);
  const std::string_view t = trim_white(decoded);
  if (t.starts_with(kVulkanPrefix)) {
    const std::string_view rest = t.substr(kVulkanPrefix.size());
    // The name lies between " = " and the first " | ": "ggml_vulkan: 0 = Card (AMD) | uma: 0"
    // gives "Card (AMD)". Without a bar the rest of the line is the name, and a line without " = "
    // goes on to the tests below.
    if (const size_t eq = rest.find(" = "); eq != std::string_view::npos) {
      std::string_view name = rest.substr(eq + 3);
      name = trim_white(name.substr(0, name.find(" | ")));
      std::lock_guard lock(devices_mu_);
      // A device named again is not added twice. The list keeps the order of first mention, and
      // label() shows its first entry.
      if (std::find(devices_.begin(), devices_.end(), name) == devices_.end()) {
        devices_.emplace_back(name);
      }
      return;
    }
  }
  if (t.find(kUsingGpu) != std::string_view::npos) {
    std::lock_guard lock(device_mu_);
    // The latest line wins, so a further model load can change the choice in either direction.
    device_ = ComputeDevice::GraphicsCard;
    return;
  }
  if (t.find(kNoGpu) != std::string_view::npos) {
    std::lock_guard lock(device_mu_);
    device_ = ComputeDevice::Processor;
    return;
  }
  // A continuation has the number 5, above the errors, so it must be excluded by name; of the
  // numbered levels, warnings (3) and errors (4) pass.
  if (level > kLevelInfo && level != kLevelContinuation && !t.empty()) {
    log_line("whisper: " + std::string(t));
  }
}

std::string DeviceLog::label() const {
  ComputeDevice device;
  {
    // Copied out in a block of its own, so this lock is released before devices() takes the other
    // one.
    std::lock_guard lock(device_mu_);
    device = device_;
  }
  if (device == ComputeDevice::Processor) return "Процессор";
  if (device == ComputeDevice::Undetermined) return {};
  const std::vector<std::string> names = devices();
  // The card can be chosen without any device line having been recorded; the label then has no
  // name.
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
  // The callback keeps a bare pointer, which works because the record is a function-local static
  // and not an object of some caller.
  whisper_log_set(hook, &engine_device_log());
}

std::optional<uint32_t> gpu_load_percent() {
  return gpu_busy_percent("/sys/class/drm");
}

std::optional<uint32_t> gpu_busy_percent(const std::filesystem::path& drm_folder) {
  std::optional<uint32_t> busiest;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(drm_folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    // Cards are "card0", "card1", ...; their outputs ("card0-DP-1") have no figure.
    const std::string name = it->path().filename().string();
    if (!name.starts_with("card") || name.find('-') != std::string::npos) continue;
    std::ifstream in(it->path() / "device" / "gpu_busy_percent");
    uint32_t percent = 0;
    // A missing file or text that is no number fails the read, and the card is passed over. A
    // reading of 0 does count: an idle card gives 0, not none.
    if (!(in >> percent) || percent > 100) continue;
    busiest = std::max(busiest.value_or(0), percent);
  }
  return busiest;
}

std::string compute_device_label() {
  return engine_device_log().label();
}

std::string gpu_report() {
  std::optional<std::string> hint;
  // The hint goes into a text report, so a value that is not UTF-8 is treated as unset.
  if (const char* value = std::getenv("VK_DRIVER_FILES"); value && is_valid_utf8(value)) {
    hint = value;
  }
  return format_gpu_report(engine_device_log(), hint, engine_graphics_devices(),
                           vulkan_driver_manifests("/"));
}

std::vector<std::string> vulkan_driver_manifests(const std::filesystem::path& root) {
  std::vector<std::string> found;
  // The folders are written without a leading slash, because joining an absolute path to `root`
  // would discard `root`.
  for (const char* folder : {"usr/share/vulkan/icd.d", "etc/vulkan/icd.d"}) {
    std::vector<std::string> here;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(root / folder, ec), end; !ec && it != end;
         it.increment(ec)) {
      if (it->path().extension() == ".json") here.push_back(to_valid_utf8(it->path().string()));
    }
    // A directory is listed in no particular order. Sorting each folder by itself gives a steady
    // report and keeps usr/share ahead of etc.
    std::sort(here.begin(), here.end());
    found.insert(found.end(), here.begin(), here.end());
  }
  return found;
}

std::string format_gpu_report(const DeviceLog& log, std::optional<std::string> loader_hint,
                              const std::vector<std::string>& adapters,
                              const std::vector<std::string>& manifests) {
  // Drivers register their Vulkan manifests in the loader's standard folders here; there is no
  // registry to look in.
  const std::vector<std::string> devices = log.devices();
  // The devices and the label are read one after the other under separate locks, so a line logged
  // in between may show in the label only.
  const std::string label = log.label();
  return "Видеокарты: " + join(adapters, "; ") +
         "\n"
         "Vulkan прописан в реестре: нет\n"
         "Файлы драйверов Vulkan: " +
         (manifests.empty() ? std::string("нет") : join(manifests, "; ")) +
         "\n"
         "Подсказка загрузчику: " +
         loader_hint.value_or("нет") + "\n" +
         "Vulkan нашёл: " + (devices.empty() ? std::string("ничего") : join(devices, "; ")) + "\n" +
         "Распознавание: " + (label.empty() ? std::string("модель не загружена") : label);
}

}  // namespace morvane
