// Keyboard input on X11 through the XTest extension. Named keys go to the keycode the current
// keymap gives them; a typed character (or a key the keymap lacks) is sent on one of a few spare
// keycodes, taken in turn and mapped to the character's keysym while the text is typed, then
// unmapped.
// X events carry no tag: kOwnInputTag stays with the program. Without a display every call fails.
#pragma once

#include "platform/keyboard_input.h"

namespace morvane::linux_os {

class X11KeyboardInput : public KeyboardInput {
 public:
  Status send_keys(const std::vector<KeyEvent>& events) override;
  bool modifiers_down() override;
};

}  // namespace morvane::linux_os
