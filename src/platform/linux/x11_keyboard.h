// Keyboard input on X11 through the XTest extension. Named keys go to the keycode the current
// keymap gives them; a typed character (or a key the keymap lacks) is sent on one of a few spare
// keycodes, taken in turn and mapped to the character's keysym while the text is typed, then
// unmapped. A call's keys still held at its end are released.
// One display connection is kept for every call (opening one costs several round trips and the
// whole keymap, which a paste would otherwise pay twice); it is opened at the first call and
// again after a call found no display. Calls are serialised on it.
// X events carry no tag: kOwnInputTag stays with the program. Without a display every call fails.
#pragma once

#include <memory>
#include <mutex>

#include "platform/keyboard_input.h"

namespace morvane::linux_os {

class X11KeyboardInput : public KeyboardInput {
 public:
  X11KeyboardInput();
  ~X11KeyboardInput() override;
  X11KeyboardInput(const X11KeyboardInput&) = delete;
  X11KeyboardInput& operator=(const X11KeyboardInput&) = delete;

  Status send_keys(const std::vector<KeyEvent>& events) override;
  bool modifiers_down() override;

  struct Connection;

 private:
  Connection* connection();  // under mu_; none without a display

  std::mutex mu_;
  std::unique_ptr<Connection> conn_;
};

}  // namespace morvane::linux_os
