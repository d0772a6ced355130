// The compute device that recognition uses, as the pages and the report name it.
#pragma once

#include <string>

namespace morvane {

// "Процессор", "Видеокарта <name>", or "" while no engine has told which device it uses (until
// the speech engines report their device, always "").
inline std::string compute_device_label() {
  return {};
}

// GPU diagnostics for the report: adapters, driver registration, devices, the device label.
// Empty until the speech engines report their device.
inline std::string gpu_report() {
  return {};
}

}  // namespace morvane
