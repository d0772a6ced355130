#include "platform/linux/wayland_keyboard.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>

#include "platform/linux/key_names.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace morvane::linux_os {

namespace {

uint32_t keysym_of(const KeyEvent& e) {
  return e.text != 0 ? keysym_of_character(e.text) : keysym_of_virtual_key(e.key);
}

// Every named key, letter and digit: the keys of shortcuts, on keycodes that never change.
std::vector<uint32_t> fixed_keysyms() {
  std::vector<uint32_t> syms;
  for (VirtualKey key = 1; key < 256; ++key) {
    if (uint32_t sym = keysym_of_virtual_key(key)) syms.push_back(sym);
  }
  return syms;
}

uint32_t now_ms() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The keymap in a sealed-size memory file, as the protocol passes keymaps; -1 on failure.
int keymap_file(const std::string& text) {
  int fd = memfd_create("keymap", MFD_CLOEXEC);
  if (fd < 0) return -1;
  const char* p = text.c_str();
  size_t left = text.size() + 1;  // the terminating NUL is part of the keymap
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n <= 0) {
      close(fd);
      return -1;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return fd;
}

}  // namespace

Result<std::unique_ptr<WaylandKeyboardInput>> WaylandKeyboardInput::open(
    WaylandConnection& connection) {
  const WaylandGlobals& g = connection.globals();
  if (g.virtual_keyboard == nullptr) return err("the compositor offers no virtual keyboard");
  if (g.seat == nullptr) return err("the compositor has no seat");
  std::unique_ptr<WaylandKeyboardInput> input(
      new WaylandKeyboardInput(connection, fixed_keysyms()));
  Status made = connection.call<void>([&](wl_display* display) -> Status {
    input->keyboard_ =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g.virtual_keyboard, g.seat);
    // A compositor that refuses the keyboard ends the connection with a protocol error.
    if (!wayland_round_trip(display)) return err("the compositor refused a virtual keyboard");
    // With its first keymap the keyboard joins the seat now: where it is the seat's only
    // keyboard, programs learn of one and bind theirs long before the first dictation, rather
    // than miss the keys sent while they do.
    return input->upload_keymap(display);
  });
  if (!made) return err(made.error());
  return input;
}

WaylandKeyboardInput::~WaylandKeyboardInput() {
  (void)connection_.call<void>([this](wl_display* display) -> Status {
    if (keyboard_ != nullptr) zwp_virtual_keyboard_v1_destroy(keyboard_);
    wl_display_flush(display);
    return {};
  });
}

Status WaylandKeyboardInput::send_keys(const std::vector<KeyEvent>& events) {
  return connection_.call<void>(
      [&](wl_display* display) { return send_on_thread(display, events); });
}

Status WaylandKeyboardInput::upload_keymap(wl_display* display) {
  int fd = keymap_file(keymap_.text());
  if (fd < 0) return err("cannot write the virtual keyboard's keymap");
  off_t size = lseek(fd, 0, SEEK_END);
  zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                 static_cast<uint32_t>(size));
  close(fd);
  // The compositor has taken the keymap once this round trip is back; a key sent before that
  // is read with the previous keymap, or dropped.
  if (!wayland_round_trip(display)) return err("the Wayland connection broke off");
  return {};
}

Status WaylandKeyboardInput::send_on_thread(wl_display* display,
                                            const std::vector<KeyEvent>& events) {
  // A batch with more distinct keysyms than a keymap holds goes in parts.
  std::vector<KeyEvent> part;
  std::vector<uint32_t> part_syms;
  auto flush_part = [&]() -> Status {
    if (keymap_.hold(part_syms)) {
      if (Status st = upload_keymap(display); !st) return st;
    }
    for (const KeyEvent& e : part) {
      const uint32_t sym = keysym_of(e);
      std::optional<uint32_t> code = keymap_.keycode(sym);
      if (!code) continue;
      const uint32_t state =
          e.down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED;
      zwp_virtual_keyboard_v1_key(keyboard_, now_ms(), *code - VirtualKeymap::kFirstKeycode, state);
      if (uint32_t mask = VirtualKeymap::modifier_mask(sym)) {
        modifiers_ = e.down ? (modifiers_ | mask) : (modifiers_ & ~mask);
        zwp_virtual_keyboard_v1_modifiers(keyboard_, modifiers_, 0, 0, 0);
      }
    }
    part.clear();
    part_syms.clear();
    return {};
  };
  for (const KeyEvent& e : events) {
    const uint32_t sym = keysym_of(e);
    if (sym == 0) continue;  // a key no keymap can name is skipped
    const bool fresh = std::find(part_syms.begin(), part_syms.end(), sym) == part_syms.end();
    if (fresh && part_syms.size() == keymap_.room()) {
      if (Status st = flush_part(); !st) return st;
    }
    if (fresh) part_syms.push_back(sym);
    part.push_back(e);
  }
  if (Status st = flush_part(); !st) return st;
  // Every key has reached the compositor when this returns.
  if (!wayland_round_trip(display)) return err("the Wayland connection broke off");
  return {};
}

}  // namespace morvane::linux_os
