/*
 * Assigns keysyms to keycodes by their position in one list and renders that list as the text of
 * an xkb keymap. A user of the class passes a batch to hold(), uploads text() when that returns
 * true, then looks up each key with keycode(). The fixed keysyms sit at the front of the list, so
 * starting over is a truncation back to them and leaves their keycodes as they were.
 */
#include "platform/linux/wayland_keymap.h"

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>

namespace morvane::linux_os {

namespace {

// The real modifiers of the core keymap, as the "complete" compatibility section binds them.
constexpr uint32_t kShiftMask = 1u << 0;
constexpr uint32_t kControlMask = 1u << 2;
constexpr uint32_t kMod1Mask = 1u << 3;  // Alt
constexpr uint32_t kMod4Mask = 1u << 6;  // Super

const char* modifier_name(uint32_t mask) {
  switch (mask) {
    case kShiftMask:
      return "Shift";
    case kControlMask:
      return "Control";
    case kMod1Mask:
      return "Mod1";
    case kMod4Mask:
      return "Mod4";
    default:
      return nullptr;
  }
}

std::string keysym_name(uint32_t keysym) {
  char name[64];
  // A number that is no valid keysym becomes NoSymbol, which keeps its entry in the text well
  // formed.
  if (xkb_keysym_get_name(keysym, name, sizeof name) < 0) return "NoSymbol";
  return name;
}

}  // namespace

VirtualKeymap::VirtualKeymap(std::vector<uint32_t> fixed) {
  // Surplus keysyms are cut here, so fixed_ stays within kCapacity and the subtraction in room()
  // cannot wrap.
  fixed.resize(std::min(fixed.size(), kCapacity));
  keysyms_ = std::move(fixed);
  fixed_ = keysyms_.size();
}

bool VirtualKeymap::hold(const std::vector<uint32_t>& keysyms) {
  std::vector<uint32_t> missing;
  for (uint32_t sym : keysyms) {
    if (!keycode(sym) && std::find(missing.begin(), missing.end(), sym) == missing.end()) {
      missing.push_back(sym);
    }
  }
  if (missing.empty()) return false;
  // With 3 fixed and 240 typed keysyms held, 10 new ones would make 253, over 248: the list
  // shrinks to the 3 and takes in this batch.
  if (keysyms_.size() + missing.size() > kCapacity) {
    keysyms_.resize(fixed_);
    for (uint32_t sym : keysyms) {
      // The whole batch is tested again, not just `missing`, because the truncation may have
      // dropped keysyms of the batch that were held before.
      if (!keycode(sym) && keysyms_.size() < kCapacity) keysyms_.push_back(sym);
    }
    return true;
  }
  keysyms_.insert(keysyms_.end(), missing.begin(), missing.end());
  return true;
}

std::optional<uint32_t> VirtualKeymap::keycode(uint32_t keysym) const {
  auto it = std::find(keysyms_.begin(), keysyms_.end(), keysym);
  if (it == keysyms_.end()) return std::nullopt;
  return kFirstKeycode + static_cast<uint32_t>(it - keysyms_.begin());
}

uint32_t VirtualKeymap::modifier_mask(uint32_t keysym) {
  switch (keysym) {
    case XKB_KEY_Shift_L:
    case XKB_KEY_Shift_R:
      return kShiftMask;
    case XKB_KEY_Control_L:
    case XKB_KEY_Control_R:
      return kControlMask;
    case XKB_KEY_Alt_L:
    case XKB_KEY_Alt_R:
      return kMod1Mask;
    case XKB_KEY_Super_L:
    case XKB_KEY_Super_R:
      return kMod4Mask;
    default:
      return 0;
  }
}

std::string VirtualKeymap::text() const {
  std::string keycodes, symbols;
  for (size_t i = 0; i < keysyms_.size(); ++i) {
    const std::string code = std::to_string(kFirstKeycode + i);
    keycodes += "    <K" + code + "> = " + code + ";\n";
    symbols += "    key <K" + code + "> { [ " + keysym_name(keysyms_[i]) + " ] };\n";
    // A Control_L at index 0 adds `modifier_map Control { <K8> };`.
    if (const char* mod = modifier_name(modifier_mask(keysyms_[i]))) {
      symbols += "    modifier_map " + std::string(mod) + " { <K" + code + "> };\n";
    }
  }
  return "xkb_keymap {\n"
         "  xkb_keycodes \"virtual\" {\n"
         "    minimum = " +
         std::to_string(kFirstKeycode) +
         ";\n"
         "    maximum = 255;\n" +
         keycodes +
         "  };\n"
         "  xkb_types \"virtual\" { include \"complete\" };\n"
         "  xkb_compatibility \"virtual\" { include \"complete\" };\n"
         "  xkb_symbols \"virtual\" {\n" +
         symbols +
         "  };\n"
         "};\n";
}

}  // namespace morvane::linux_os
