/*
 * Holds one level under a mutex; volume and set_volume fail while the device is unavailable, but
 * set_level and level still work.
 */
#include "platform/sim/output_volume.h"

#include <algorithm>

namespace morvane::sim {

namespace {
constexpr const char* kNoDevice = "no output device";
}

Result<float> SimOutputVolume::volume() {
  std::lock_guard lock(mu_);
  if (unavailable_) return err(kNoDevice);
  return level_;
}

Status SimOutputVolume::set_volume(float scalar) {
  std::lock_guard lock(mu_);
  if (unavailable_) return err(kNoDevice);
  // The log gets the clamped value: set_volume(1.5f) stores and logs 1.0.
  level_ = std::clamp(scalar, 0.0f, 1.0f);
  changes_.push_back(level_);
  return {};
}

// Stores the value unclamped and leaves changes_ alone.
void SimOutputVolume::set_level(float scalar) {
  std::lock_guard lock(mu_);
  level_ = scalar;
}

float SimOutputVolume::level() const {
  std::lock_guard lock(mu_);
  return level_;
}

std::vector<float> SimOutputVolume::changes() const {
  std::lock_guard lock(mu_);
  return changes_;
}

void SimOutputVolume::set_unavailable(bool unavailable) {
  std::lock_guard lock(mu_);
  unavailable_ = unavailable;
}

}  // namespace morvane::sim
