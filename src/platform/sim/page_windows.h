// Simulated page windows: records every event sent to the pages and every window request in
// order, lets a test fail requests, set the primary monitor, close windows and drop files as a
// user would, and read each window's state back.
#pragma once

#include <string>
#include <vector>

#include "platform/page_windows.h"

namespace morvane::sim {

struct SentEvent {
  std::string label;  // "" = every window
  std::string event;
  nlohmann::ordered_json payload;
};

class SimPageWindows : public MemoryPageWindows {
 public:
  // Events sent to pages, in order.
  std::vector<SentEvent> sent_events() const;
  // The events sent to pages under one name, in order.
  std::vector<SentEvent> sent_events(std::string_view event) const;
  void clear_sent_events();
  // Window requests as "<request> <label>" (e.g. "show main"), failed ones included, in order.
  std::vector<std::string> requests() const;
  void clear_requests();
  // Every window request fails with this text until it is set to "" again.
  void fail_requests_with(std::string error);

 protected:
  void deliver(std::string_view label, std::string_view event,
               const nlohmann::ordered_json& payload) override;
  std::string address_of(std::string_view label, std::string_view url) const override;
  Status before_request(std::string_view request, std::string_view label) override;

 private:
  mutable std::mutex sim_mu_;
  std::vector<SentEvent> sent_;
  std::vector<std::string> requests_;
  std::string error_;
};

}  // namespace morvane::sim
