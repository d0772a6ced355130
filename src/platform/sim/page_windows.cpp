#include "platform/sim/page_windows.h"

namespace morvane::sim {

std::vector<SentEvent> SimPageWindows::sent_events() const {
  std::lock_guard lock(sim_mu_);
  return sent_;
}

std::vector<SentEvent> SimPageWindows::sent_events(std::string_view event) const {
  std::lock_guard lock(sim_mu_);
  std::vector<SentEvent> out;
  for (const auto& e : sent_) {
    if (e.event == event) out.push_back(e);
  }
  return out;
}

void SimPageWindows::clear_sent_events() {
  std::lock_guard lock(sim_mu_);
  sent_.clear();
}

std::vector<std::string> SimPageWindows::requests() const {
  std::lock_guard lock(sim_mu_);
  return requests_;
}

void SimPageWindows::clear_requests() {
  std::lock_guard lock(sim_mu_);
  requests_.clear();
}

void SimPageWindows::fail_requests_with(std::string error) {
  std::lock_guard lock(sim_mu_);
  error_ = std::move(error);
}

void SimPageWindows::deliver(std::string_view label, std::string_view event,
                             const nlohmann::ordered_json& payload) {
  std::lock_guard lock(sim_mu_);
  sent_.push_back({std::string(label), std::string(event), payload});
}

std::string SimPageWindows::address_of(std::string_view label, std::string_view url) const {
  return "sim://" + std::string(label) + "/" + std::string(url);
}

Status SimPageWindows::before_request(std::string_view request, std::string_view label) {
  std::lock_guard lock(sim_mu_);
  // Logged before the error check, so refused requests appear too.
  requests_.push_back(std::string(request) + " " + std::string(label));
  if (!error_.empty()) return err(error_);
  return {};
}

}  // namespace morvane::sim
