#include "platform/sim/keyboard_input.h"

namespace morvane::sim {

Status SimKeyboardInput::send_keys(const std::vector<KeyEvent>& events) {
  std::lock_guard lock(mu_);
  if (!error_.empty()) return err(error_);
  events_.insert(events_.end(), events.begin(), events.end());
  ++calls_;
  return {};
}

void SimKeyboardInput::fail_with(std::string error) {
  std::lock_guard lock(mu_);
  error_ = std::move(error);
}

std::vector<KeyEvent> SimKeyboardInput::events() const {
  std::lock_guard lock(mu_);
  return events_;
}

int SimKeyboardInput::calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

}  // namespace morvane::sim
