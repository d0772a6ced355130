/*
 * Plays several starts of a program through owners_, the host's map from app id to claiming object
 * and handler. The first acquire of an id stores the claim; one from another object calls the
 * stored handler and becomes Secondary. release frees the ids again.
 */
#include "platform/sim/single_instance.h"

namespace morvane::sim {

std::vector<std::string> SimInstanceHost::owned_ids() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> ids;
  for (const auto& [id, owner] : owners_) ids.push_back(id);
  return ids;
}

SimSingleInstance::SimSingleInstance(std::shared_ptr<SimInstanceHost> host)
    : host_(std::move(host)) {}

SimSingleInstance::~SimSingleInstance() {
  release();
}

Result<InstanceRole> SimSingleInstance::acquire(std::string_view app_id, const InstanceArgs& self,
                                                SecondStartHandler on_second_start) {
  if (!valid_app_id(app_id)) return err("invalid app id \"" + std::string(app_id) + "\"");
  SecondStartHandler first;
  {
    std::lock_guard lock(host_->mu_);
    auto it = host_->owners_.find(std::string(app_id));
    if (it == host_->owners_.end()) {
      host_->owners_[std::string(app_id)] = {this, std::move(on_second_start)};
      return InstanceRole::Primary;
    }
    if (it->second.first == this) return err("app id \"" + std::string(app_id) + "\" is ours");
    first = it->second.second;
  }
  // Runs on a copy after the host lock is dropped, so the handler can itself call acquire or
  // release on this host.
  if (first) first(self);
  return InstanceRole::Secondary;
}

void SimSingleInstance::release() {
  std::lock_guard lock(host_->mu_);
  for (auto it = host_->owners_.begin(); it != host_->owners_.end();) {
    // erase returns the next valid iterator, so all ids this object holds go in one pass.
    it = it->second.first == this ? host_->owners_.erase(it) : std::next(it);
  }
}

}  // namespace morvane::sim
