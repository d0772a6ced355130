// Every key and mouse-button event of the desktop, whatever window has the focus, observed and
// never swallowed: the events still reach the window they were meant for. Each event says
// whether a program made it (synthetic input, the program's own typing included) rather than a
// keyboard or a mouse.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/keyboard_input.h"
#include "util/result.h"

namespace morvane {

enum class InputEventKind : uint8_t { KeyDown, KeyUp, ButtonDown };

// Mouse buttons by number: 1 left, 2 middle, 3 right; 4 to 7 are the wheel's steps.
inline constexpr int kLeftButton = 1;
inline constexpr int kMiddleButton = 2;
inline constexpr int kRightButton = 3;

// The code of a key that has no virtual-key code of its own here.
inline constexpr VirtualKey kOtherKey = 0xFF;

struct InputEvent {
  InputEventKind kind = InputEventKind::KeyDown;
  // Key events: the key's virtual-key code (either Ctrl key is vk::kControl, the Super keys are
  // vk::kLeftWin and vk::kRightWin), kOtherKey for a key without one.
  VirtualKey key = 0;
  int button = 0;         // ButtonDown: the button's number
  bool injected = false;  // made by a program, not by a device
  bool operator==(const InputEvent&) const = default;
};

using InputListener = std::function<void(const InputEvent&)>;

class InputHooks {
 public:
  virtual ~InputHooks() = default;
  // Starts watching: every event goes to `listener`, one at a time and in order, on a thread of
  // the facility; the listener must not block. Fails when the desktop cannot be watched or a
  // listener is already set (one watcher per program).
  virtual Status start(InputListener listener) = 0;
  // Stops watching and drops the listener; no call of it runs or follows once this returns.
  // Watching may start again afterwards.
  virtual void stop() = 0;
  // Sent when the two-modifier chord goes down: keeps a lone Win key from opening the system's
  // menu when it is released. Where the desktop needs nothing of the kind it does nothing. The
  // facility's own masking input never reaches the listener.
  virtual void mask_menu_key() = 0;
};

}  // namespace morvane
