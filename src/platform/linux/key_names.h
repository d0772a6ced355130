// The key names of shortcut texts (see parse_shortcut) as X keysyms, which the X server's key
// grabs and the desktop portal's shortcut triggers both speak.
#pragma once

#include <cstdint>
#include <string>

#include "platform/global_shortcuts.h"
#include "platform/keyboard_input.h"

namespace morvane::linux_os {

// The keysym of a canonical key name, or 0.
uint32_t keysym_of(const std::string& key);

// The keysym of a synthetic key event's key (a letter as its lower-case keysym), or 0.
uint32_t keysym_of_key(VirtualKey key);
// The keysym that types the character: Latin-1 as itself, anything else as its Unicode keysym.
uint32_t keysym_of_char(char32_t c);

// The shortcut as a trigger of the XDG shortcut format ("CTRL+ALT+t", "LOGO+space"), or "" when
// its key has no keysym.
std::string xdg_trigger(const Shortcut& shortcut);

}  // namespace morvane::linux_os
