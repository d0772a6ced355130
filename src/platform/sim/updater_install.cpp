/*
 * Keeps a copy of each start request and answers with success or with the failure text set
 * beforehand, all under one mutex. The request is recorded before the failure is decided, so
 * starts() lists failed attempts too.
 */
#include "platform/sim/updater_install.h"

namespace morvane::sim {

Status SimUpdaterInstall::start_installer(const UpdateRelease& release,
                                          std::string_view install_mode, std::string_view package) {
  std::lock_guard lock(mu_);
  starts_.push_back({release, std::string(install_mode), std::string(package)});
  if (!failure_.empty()) return err(failure_);
  return {};
}

void SimUpdaterInstall::fail_with(std::string text) {
  std::lock_guard lock(mu_);
  failure_ = std::move(text);
}

std::vector<SimUpdaterInstall::Start> SimUpdaterInstall::starts() const {
  std::lock_guard lock(mu_);
  return starts_;
}

}  // namespace morvane::sim
