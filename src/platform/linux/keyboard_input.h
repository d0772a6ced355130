// Keyboard input on Linux, headless for now: without a window system to inject into, every call
// fails and sends nothing.
#pragma once

#include "platform/keyboard_input.h"

namespace morvane::linux_os {

class HeadlessKeyboardInput : public KeyboardInput {
 public:
  Status send_keys(const std::vector<KeyEvent>&) override {
    return err("no keyboard input in this build");
  }
};

}  // namespace morvane::linux_os
