// The keymap a virtual keyboard uploads: one keycode per keysym, so any character, Cyrillic
// included, is a single key with no layout of the user's involved. The fixed keys (those of
// shortcuts such as Ctrl+V) keep their keycodes for good: a program matches shortcuts by keycode
// and may still do so with a keymap it read before the last upload. Typed keysyms are added
// while there is room, so typing a text in chunks uploads a keymap only when a chunk brings
// characters the keymap lacks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvane::linux_os {

class VirtualKeymap {
 public:
  explicit VirtualKeymap(std::vector<uint32_t> fixed = {});

  // Keycodes 8..255 as the keymap's format allows.
  static constexpr size_t kCapacity = 248;
  static constexpr uint32_t kFirstKeycode = 8;

  // Makes room for every keysym of the list; true when the keymap changed and must be uploaded
  // again. When they do not all fit beside those held, the keymap starts over with the fixed
  // keysyms and these (as many as fit).
  bool hold(const std::vector<uint32_t>& keysyms);
  // How many keysyms fit beside the fixed ones.
  size_t room() const { return kCapacity - fixed_; }
  // The keymap's keycode of the keysym (as xkb numbers keys: the evdev code + 8); none when the
  // keymap lacks it.
  std::optional<uint32_t> keycode(uint32_t keysym) const;
  // The keymap in the xkb text format, with the modifier keys it holds bound to their modifiers.
  std::string text() const;
  // The modifier mask the keysym's key sets while held (Shift, Control, Alt, Super); 0 for others.
  static uint32_t modifier_mask(uint32_t keysym);

 private:
  size_t fixed_ = 0;               // the first keysyms, never dropped
  std::vector<uint32_t> keysyms_;  // keysyms_[i] is on keycode kFirstKeycode + i
};

}  // namespace morvane::linux_os
