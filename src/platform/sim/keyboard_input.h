// Simulated keyboard input: records every key event sent, in order.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/keyboard_input.h"

namespace morvane::sim {

class SimKeyboardInput : public KeyboardInput {
 public:
  Status send_keys(const std::vector<KeyEvent>& events) override;

  // Every call fails with this text (and sends nothing) until it is set to "" again.
  void fail_with(std::string error);
  std::vector<KeyEvent> events() const;
  int calls() const;  // send_keys calls that sent their events

 private:
  mutable std::mutex mu_;
  std::vector<KeyEvent> events_;
  int calls_ = 0;
  std::string error_;
};

}  // namespace morvane::sim
