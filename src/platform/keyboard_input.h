// Synthetic key presses, delivered to whichever window has the keyboard focus.
#pragma once

#include <cstdint>
#include <vector>

#include "util/result.h"

namespace morvane {

// A key by its Windows virtual-key code; a letter key is its upper-case ASCII code ('A').
using VirtualKey = uint16_t;

namespace vk {
inline constexpr VirtualKey kShift = 0x10;
inline constexpr VirtualKey kControl = 0x11;
inline constexpr VirtualKey kLeftWin = 0x5B;
inline constexpr VirtualKey kVolumeMute = 173;
inline constexpr VirtualKey kVolumeDown = 174;
inline constexpr VirtualKey kVolumeUp = 175;
inline constexpr VirtualKey kMediaNextTrack = 176;
inline constexpr VirtualKey kMediaPrevTrack = 177;
inline constexpr VirtualKey kMediaPlayPause = 179;
}  // namespace vk

struct KeyEvent {
  VirtualKey key = 0;
  bool down = true;  // false: the key is released
  bool operator==(const KeyEvent&) const = default;
};

class KeyboardInput {
 public:
  virtual ~KeyboardInput() = default;
  // Sends the events in order over a connection opened for this call. An error means the
  // connection could not be opened and nothing was sent; a single event that fails is skipped.
  virtual Status send_keys(const std::vector<KeyEvent>& events) = 0;
};

}  // namespace morvane
