/*
 * Answers list and start from a scripted vector under one mutex, and adds an id to started_ only
 * when the start succeeds.
 */
#include "platform/sim/installed_apps.h"

#include <algorithm>

namespace morvane::sim {

std::vector<InstalledApp> SimInstalledApps::list() {
  std::lock_guard lock(mu_);
  return apps_;
}

Status SimInstalledApps::start(std::string_view id) {
  std::lock_guard lock(mu_);
  bool known = std::any_of(apps_.begin(), apps_.end(),
                           [&](const InstalledApp& app) { return app.id == id; });
  // The unknown id is checked before fail_, so it gets its own error even while starts are made to
  // fail.
  if (!known) return err("no application entry " + std::string(id));
  if (fail_) return err("the program cannot be started");
  started_.emplace_back(id);
  return {};
}

void SimInstalledApps::set_apps(std::vector<InstalledApp> apps) {
  std::lock_guard lock(mu_);
  apps_ = std::move(apps);
}

void SimInstalledApps::fail_starts(bool fail) {
  std::lock_guard lock(mu_);
  fail_ = fail;
}

std::vector<std::string> SimInstalledApps::started() const {
  std::lock_guard lock(mu_);
  return started_;
}

}  // namespace morvane::sim
