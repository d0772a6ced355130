// Synthetic key presses and typed characters, delivered to whichever window has the keyboard
// focus, and the state of the modifier keys.
#pragma once

#include <cstdint>
#include <vector>

#include "util/result.h"

namespace morvane {

// A key by its Windows virtual-key code; a letter key is its upper-case ASCII code ('A').
using VirtualKey = uint16_t;

namespace vk {
inline constexpr VirtualKey kBackspace = 0x08;
inline constexpr VirtualKey kEnter = 0x0D;
inline constexpr VirtualKey kShift = 0x10;
inline constexpr VirtualKey kControl = 0x11;
inline constexpr VirtualKey kAlt = 0x12;
inline constexpr VirtualKey kInsert = 0x2D;
inline constexpr VirtualKey kLeftWin = 0x5B;
inline constexpr VirtualKey kRightWin = 0x5C;
inline constexpr VirtualKey kVolumeMute = 173;
inline constexpr VirtualKey kVolumeDown = 174;
inline constexpr VirtualKey kVolumeUp = 175;
inline constexpr VirtualKey kMediaNextTrack = 176;
inline constexpr VirtualKey kMediaPrevTrack = 177;
inline constexpr VirtualKey kMediaPlayPause = 179;
}  // namespace vk

// Carried by the events the program types itself, so its own input can be told from the user's.
inline constexpr uint32_t kOwnInputTag = 0x4D4F5256;

struct KeyEvent {
  VirtualKey key = 0;
  bool down = true;   // false: the key is released
  char32_t text = 0;  // when not 0 (and key 0): types this character, whatever the layout
  uint32_t tag = 0;
  bool operator==(const KeyEvent&) const = default;
};

class KeyboardInput {
 public:
  virtual ~KeyboardInput() = default;
  // Sends the events in order over a connection opened for this call. An error means the
  // connection could not be opened and nothing was sent; a single event that fails is skipped.
  virtual Status send_keys(const std::vector<KeyEvent>& events) = 0;
  // Whether Shift, Control, Alt or a Windows (Super) key is held down right now.
  virtual bool modifiers_down() = 0;
};

}  // namespace morvane
