// Simulated keyboard input: records every key event sent, in order, and hands each one to a
// listener (the simulated focused field) so the desktop can react to it.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/keyboard_input.h"

namespace morvane::sim {

class SimKeyboardInput : public KeyboardInput {
 public:
  Status send_keys(const std::vector<KeyEvent>& events) override;
  bool modifiers_down() override;

  // Every call fails with this text (and sends nothing) until it is set to "" again.
  void fail_with(std::string error);
  // Fails the call that would send the event with this key (and the calls after it).
  void fail_at_key(VirtualKey key, std::string error);
  void set_modifiers_down(bool down);
  // Called for every event sent, outside the keyboard's lock. Set it before sending.
  void set_listener(std::function<void(const KeyEvent&)> listener);
  std::vector<KeyEvent> events() const;
  int calls() const;  // send_keys calls that sent their events

 private:
  mutable std::mutex mu_;
  std::vector<KeyEvent> events_;
  int calls_ = 0;
  std::string error_;
  VirtualKey fail_key_ = 0;
  std::string fail_key_error_;
  bool modifiers_down_ = false;
  std::function<void(const KeyEvent&)> listener_;
};

}  // namespace morvane::sim
