/*
 * Records batches of key events and replays them to a listener on the sending thread, with
 * failures scripted for every call or for one key.
 */
#include "platform/sim/keyboard_input.h"

#include <algorithm>

namespace morvane::sim {

Status SimKeyboardInput::send_keys(const std::vector<KeyEvent>& events) {
  std::function<void(const KeyEvent&)> listener;
  {
    std::lock_guard lock(mu_);
    if (!error_.empty()) return err(error_);
    // The whole batch is checked before anything is stored, so a batch holding fail_key_ sends
    // none of its events, not even the earlier ones. Key 0 switches the check off.
    if (fail_key_ != 0 && std::any_of(events.begin(), events.end(),
                                      [&](const KeyEvent& e) { return e.key == fail_key_; })) {
      // Copying the text into error_ makes later calls fail too. fail_key_ stays set, so after
      // fail_with("") the same key fails again.
      error_ = fail_key_error_;
      return err(error_);
    }
    events_.insert(events_.end(), events.begin(), events.end());
    ++calls_;
    listener = listener_;
  }
  if (listener) {
    for (const KeyEvent& e : events) listener(e);
  }
  return {};
}

bool SimKeyboardInput::modifiers_down() {
  std::lock_guard lock(mu_);
  return modifiers_down_;
}

void SimKeyboardInput::fail_with(std::string error) {
  std::lock_guard lock(mu_);
  error_ = std::move(error);
}

void SimKeyboardInput::fail_at_key(VirtualKey key, std::string error) {
  std::lock_guard lock(mu_);
  fail_key_ = key;
  fail_key_error_ = std::move(error);
}

void SimKeyboardInput::set_modifiers_down(bool down) {
  std::lock_guard lock(mu_);
  modifiers_down_ = down;
}

void SimKeyboardInput::set_listener(std::function<void(const KeyEvent&)> listener) {
  std::lock_guard lock(mu_);
  listener_ = std::move(listener);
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
