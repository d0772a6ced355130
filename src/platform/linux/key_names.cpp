/*
 * Translates three kinds of key into X keysyms: shortcut key names, virtual key codes and single
 * characters. Contiguous ranges such as letters and digits are computed by offset and the rest
 * looked up in tables, with 0 meaning no keysym. xdg_trigger() builds on the name lookup and turns
 * the keysym back into the X name that a trigger text needs.
 */
#include "platform/linux/key_names.h"

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdlib>
#include <map>

namespace morvane::linux_os {

namespace {

struct NamedKey {
  const char* name;
  uint32_t sym;
};
// Names are compared exactly, including case. Punctuation maps to the symbol typed without Shift,
// so "Quote" is the apostrophe and not the double quote.
constexpr std::array kNamedKeys = {
    NamedKey{"Space", XK_space},
    NamedKey{"Enter", XK_Return},
    NamedKey{"Tab", XK_Tab},
    NamedKey{"Backspace", XK_BackSpace},
    NamedKey{"Delete", XK_Delete},
    NamedKey{"Insert", XK_Insert},
    NamedKey{"Home", XK_Home},
    NamedKey{"End", XK_End},
    NamedKey{"PageUp", XK_Prior},
    NamedKey{"PageDown", XK_Next},
    NamedKey{"ArrowUp", XK_Up},
    NamedKey{"ArrowDown", XK_Down},
    NamedKey{"ArrowLeft", XK_Left},
    NamedKey{"ArrowRight", XK_Right},
    NamedKey{"Escape", XK_Escape},
    NamedKey{"CapsLock", XK_Caps_Lock},
    NamedKey{"NumLock", XK_Num_Lock},
    NamedKey{"ScrollLock", XK_Scroll_Lock},
    NamedKey{"PrintScreen", XK_Print},
    NamedKey{"Pause", XK_Pause},
    NamedKey{"ContextMenu", XK_Menu},
    NamedKey{"Minus", XK_minus},
    NamedKey{"Equal", XK_equal},
    NamedKey{"BracketLeft", XK_bracketleft},
    NamedKey{"BracketRight", XK_bracketright},
    NamedKey{"Backslash", XK_backslash},
    NamedKey{"Semicolon", XK_semicolon},
    NamedKey{"Quote", XK_apostrophe},
    NamedKey{"Backquote", XK_grave},
    NamedKey{"Comma", XK_comma},
    NamedKey{"Period", XK_period},
    NamedKey{"Slash", XK_slash},
    NamedKey{"IntlBackslash", XK_less},
    NamedKey{"NumpadAdd", XK_KP_Add},
    NamedKey{"NumpadSubtract", XK_KP_Subtract},
    NamedKey{"NumpadMultiply", XK_KP_Multiply},
    NamedKey{"NumpadDivide", XK_KP_Divide},
    NamedKey{"NumpadDecimal", XK_KP_Decimal},
    NamedKey{"NumpadEnter", XK_KP_Enter},
    NamedKey{"NumpadEqual", XK_KP_Equal},
    NamedKey{"AudioVolumeUp", XF86XK_AudioRaiseVolume},
    NamedKey{"AudioVolumeDown", XF86XK_AudioLowerVolume},
    NamedKey{"AudioVolumeMute", XF86XK_AudioMute},
    NamedKey{"MediaPlayPause", XF86XK_AudioPlay},
    NamedKey{"MediaStop", XF86XK_AudioStop},
    NamedKey{"MediaTrackNext", XF86XK_AudioNext},
    NamedKey{"MediaTrackPrevious", XF86XK_AudioPrev},
};

}  // namespace

uint32_t keysym_of(const std::string& key) {
  // X numbers a to z and 0 to 9 consecutively, so an offset is enough: "C" gives XK_a + 2, which
  // is XK_c. The lower-case keysym is used because Shift travels separately, as a modifier.
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') return XK_a + (key[0] - 'A');
  if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return XK_0 + (key[0] - '0');
  // "F12" gives XK_F1 + 12 - 1, which is XK_F12. The letter "F" alone was already taken above.
  // This test runs before the table, so a table name beginning with F would never be reached.
  if (key.size() >= 2 && key[0] == 'F') return XK_F1 + std::atoi(key.c_str() + 1) - 1;
  // The length keeps this to the digits: "Numpad7" has seven characters and gives XK_KP_0 + 7,
  // while "NumpadAdd" has nine and falls through to the table.
  if (key.size() == 7 && key.rfind("Numpad", 0) == 0) return XK_KP_0 + (key[6] - '0');
  for (const NamedKey& k : kNamedKeys) {
    if (key == k.name) return k.sym;
  }
  return 0;
}

uint32_t keysym_of_virtual_key(VirtualKey key) {
  // Letter and digit key codes equal their ASCII capitals and digits, so the same offsets work
  // here.
  if (key >= 'A' && key <= 'Z') return XK_a + (key - 'A');
  if (key >= '0' && key <= '9') return XK_0 + (key - '0');
  struct Named {
    VirtualKey key;
    uint32_t sym;
  };
  // Shift, Control and Alt codes name no side, so the left key stands for each; the two Win keys
  // keep their sides.
  static constexpr std::array kNamed = {Named{vk::kBackspace, XK_BackSpace},
                                        Named{vk::kEnter, XK_Return},
                                        Named{vk::kShift, XK_Shift_L},
                                        Named{vk::kControl, XK_Control_L},
                                        Named{vk::kAlt, XK_Alt_L},
                                        Named{vk::kInsert, XK_Insert},
                                        Named{vk::kLeftWin, XK_Super_L},
                                        Named{vk::kRightWin, XK_Super_R},
                                        Named{vk::kVolumeMute, XF86XK_AudioMute},
                                        Named{vk::kVolumeDown, XF86XK_AudioLowerVolume},
                                        Named{vk::kVolumeUp, XF86XK_AudioRaiseVolume},
                                        Named{vk::kMediaNextTrack, XF86XK_AudioNext},
                                        Named{vk::kMediaPrevTrack, XF86XK_AudioPrev},
                                        Named{vk::kMediaPlayPause, XF86XK_AudioPlay}};
  for (const Named& n : kNamed) {
    if (n.key == key) return n.sym;
  }
  return 0;
}

uint32_t keysym_of_character(char32_t c) {
  // Surrogates and values above the last code point are not characters, so they have no keysym.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  // For example, U+00E9 stays 0xE9, while U+1F600 becomes 0x0101F600, the code point with
  // 0x01000000 added.
  return xkb_utf32_to_keysym(static_cast<uint32_t>(c));
}

std::string xdg_trigger(const Shortcut& shortcut) {
  const uint32_t sym = keysym_of(shortcut.key);
  // XKeysymToString returns null for a keysym without a name, which ends in the same empty result
  // as an unknown key. The string belongs to Xlib and must not be freed. The name can differ from
  // the shortcut's own: "PageUp" comes back as "Prior".
  const char* name = sym ? XKeysymToString(sym) : nullptr;
  if (!name) return "";
  std::string trigger;
  // Prefixes follow this fixed order whatever order the user typed, so Ctrl+Alt+T always gives
  // "CTRL+ALT+t".
  if (shortcut.modifiers & kModCtrl) trigger += "CTRL+";
  if (shortcut.modifiers & kModAlt) trigger += "ALT+";
  if (shortcut.modifiers & kModShift) trigger += "SHIFT+";
  if (shortcut.modifiers & kModSuper) trigger += "LOGO+";
  return trigger + name;
}

}  // namespace morvane::linux_os
