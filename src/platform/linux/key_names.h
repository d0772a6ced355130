// Keys as X keysyms, which the X server and the desktop portal both speak: the key names of
// shortcut texts (see parse_shortcut), the program's synthetic keys and typed characters.
#pragma once

#include <cstdint>
#include <string>

#include "platform/global_shortcuts.h"
#include "platform/keyboard_input.h"

namespace morvane::linux_os {

// The keysym of a canonical key name, or 0.
uint32_t keysym_of(const std::string& key);

// The keysym of a synthetic key (letters as lower case), or 0 when it has none.
uint32_t keysym_of_virtual_key(VirtualKey key);

// The keysym that types the character: its named keysym where X has one (Latin, Cyrillic,
// Greek...), else 0x01000000 + the code point; 0 for a code point that is not a character.
uint32_t keysym_of_character(char32_t c);

// The shortcut as a trigger of the XDG shortcut format ("CTRL+ALT+t", "LOGO+space"), or "" when
// its key has no keysym.
std::string xdg_trigger(const Shortcut& shortcut);

}  // namespace morvane::linux_os
