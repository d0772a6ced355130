// Keyboard input in a Wayland session through the compositor's virtual-keyboard protocol
// (wlroots compositors). One virtual keyboard lives as long as the object; its keymap holds the
// keysyms typed so far (see VirtualKeymap) and is uploaded again, and taken by the compositor
// before the next key, whenever a batch needs keysyms it lacks: a key sent right after an
// upload is otherwise lost. Modifier keys also set the keyboard's modifier state, so Ctrl+V is
// a paste.
// A Wayland client cannot see the user's keyboard: modifiers_down is always false, and the
// virtual keyboard's own modifiers do not mix with keys the user holds.
#pragma once

#include <memory>
#include <vector>

#include "platform/keyboard_input.h"
#include "platform/linux/wayland_connection.h"
#include "platform/linux/wayland_keymap.h"

struct zwp_virtual_keyboard_v1;

namespace morvane::linux_os {

class WaylandKeyboardInput : public KeyboardInput {
 public:
  // Creates the virtual keyboard; an error when the compositor offers no virtual keyboards or
  // no seat.
  static Result<std::unique_ptr<WaylandKeyboardInput>> open(WaylandConnection& connection);
  ~WaylandKeyboardInput() override;

  Status send_keys(const std::vector<KeyEvent>& events) override;
  bool modifiers_down() override { return false; }

 private:
  WaylandKeyboardInput(WaylandConnection& connection, std::vector<uint32_t> fixed)
      : connection_(connection), keymap_(std::move(fixed)) {}
  // On the connection's thread.
  Status send_on_thread(wl_display* display, const std::vector<KeyEvent>& events);
  Status upload_keymap(wl_display* display);

  WaylandConnection& connection_;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;  // used on the connection's thread only
  VirtualKeymap keymap_;                         // likewise
  uint32_t modifiers_ = 0;                       // likewise: the modifier keys held down
};

}  // namespace morvane::linux_os
