/*
 * Holds the autostart switch in memory behind a mutex; while error_ has a text, enable, disable
 * and is_enabled return it as an error and leave the switch alone.
 */
#include "platform/sim/autostart.h"

namespace morvane::sim {

SimAutostart::SimAutostart(std::vector<std::string> launch_args)
    : launch_args_(std::move(launch_args)) {}

Status SimAutostart::enable() {
  std::lock_guard lock(mu_);
  if (!error_.empty()) return err(error_);
  enabled_ = true;
  return {};
}

Status SimAutostart::disable() {
  std::lock_guard lock(mu_);
  if (!error_.empty()) return err(error_);
  enabled_ = false;
  return {};
}

Result<bool> SimAutostart::is_enabled() {
  std::lock_guard lock(mu_);
  if (!error_.empty()) return err(error_);
  return enabled_;
}

void SimAutostart::fail_with(std::string error) {
  std::lock_guard lock(mu_);
  // Replaces any earlier text; clearing it brings back the state from before the failures.
  error_ = std::move(error);
}

bool SimAutostart::enabled() const {
  std::lock_guard lock(mu_);
  return enabled_;
}

}  // namespace morvane::sim
