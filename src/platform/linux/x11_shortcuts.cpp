#include "platform/linux/x11_shortcuts.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/linux/key_names.h"
#include "util/threads.h"

namespace morvane::linux_os {

namespace {

constexpr uint8_t kBadAccess = 10;
constexpr char kStopByte = 0;
constexpr char kNudgeByte = 1;
// How long a release waits for the press that would make it an auto-repeat.
constexpr std::chrono::milliseconds kRepeatPairWait{20};

// The server's keyboard mapping: the keysyms of every keycode.
struct Keymap {
  xcb_keycode_t min = 0;
  int per = 0;
  std::vector<xcb_keysym_t> syms;

  bool has(xcb_keycode_t code, xcb_keysym_t sym, bool first_level_only) const {
    size_t base = static_cast<size_t>(code - min) * per;
    int levels = first_level_only ? std::min(per, 1) : per;
    for (int level = 0; level < levels; ++level) {
      if (base + level < syms.size() && syms[base + level] == sym) return true;
    }
    return false;
  }
  // The keycode that gives the keysym (on its first level, if any does), or 0.
  xcb_keycode_t code_of(xcb_keysym_t sym) const {
    if (per == 0) return 0;
    size_t count = syms.size() / per;
    for (bool first : {true, false}) {
      for (size_t i = 0; i < count; ++i) {
        auto code = static_cast<xcb_keycode_t>(min + i);
        if (has(code, sym, first)) return code;
      }
    }
    return 0;
  }
};

Keymap load_keymap(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  Keymap map;
  map.min = setup->min_keycode;
  auto cookie = xcb_get_keyboard_mapping(
      c, setup->min_keycode, static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1));
  xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(c, cookie, nullptr);
  if (reply == nullptr) return map;
  map.per = reply->keysyms_per_keycode;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
  map.syms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
  std::free(reply);
  return map;
}

// Which modifier bits Alt, Super and the lock keys set on this server.
struct ModifierBits {
  uint16_t alt = XCB_MOD_MASK_1;
  uint16_t super = XCB_MOD_MASK_4;
  std::vector<uint16_t> locks = {XCB_MOD_MASK_LOCK};

  uint16_t locks_mask() const {
    uint16_t mask = 0;
    for (uint16_t bit : locks) mask |= bit;
    return mask;
  }
  // Every combination of the lock bits, none included.
  std::vector<uint16_t> lock_combinations() const {
    std::vector<uint16_t> out;
    for (size_t subset = 0; subset < (size_t{1} << locks.size()); ++subset) {
      uint16_t mask = 0;
      for (size_t i = 0; i < locks.size(); ++i) {
        if ((subset & (size_t{1} << i)) != 0) mask |= locks[i];
      }
      out.push_back(mask);
    }
    return out;
  }
  uint16_t of(const Shortcut& s) const {
    uint16_t mask = 0;
    if ((s.modifiers & kModCtrl) != 0) mask |= XCB_MOD_MASK_CONTROL;
    if ((s.modifiers & kModShift) != 0) mask |= XCB_MOD_MASK_SHIFT;
    if ((s.modifiers & kModAlt) != 0) mask |= alt;
    if ((s.modifiers & kModSuper) != 0) mask |= super;
    return mask;
  }
};

ModifierBits load_modifier_bits(xcb_connection_t* c, const Keymap& map) {
  ModifierBits bits;
  auto* reply = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
  if (reply == nullptr) return bits;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
  const int per = reply->keycodes_per_modifier;
  auto bit_with = [&](std::initializer_list<xcb_keysym_t> syms) -> uint16_t {
    for (int mod = 3; mod < 8; ++mod) {  // Mod1 to Mod5
      for (int k = 0; k < per; ++k) {
        xcb_keycode_t code = codes[mod * per + k];
        for (xcb_keysym_t sym : syms) {
          if (code != 0 && map.has(code, sym, false)) return static_cast<uint16_t>(1 << mod);
        }
      }
    }
    return 0;
  };
  if (uint16_t alt = bit_with({XK_Alt_L, XK_Alt_R, XK_Meta_L})) bits.alt = alt;
  if (uint16_t super = bit_with({XK_Super_L, XK_Super_R})) bits.super = super;
  for (uint16_t lock : {bit_with({XK_Num_Lock}), bit_with({XK_Scroll_Lock})}) {
    if (lock != 0 && std::find(bits.locks.begin(), bits.locks.end(), lock) == bits.locks.end()) {
      bits.locks.push_back(lock);
    }
  }
  std::free(reply);
  return bits;
}

// XKB requests, written out (the XCB binding of XKB is not used for two requests).
struct XkbUseExtension {
  uint8_t major, minor = 0;
  uint16_t length = 2;
  uint16_t wanted_major = 1, wanted_minor = 0;
};
struct XkbPerClientFlags {
  uint8_t major, minor = 21;
  uint16_t length = 7;
  uint16_t device = 0x100;  // the core keyboard
  uint16_t pad = 0;
  uint32_t change, value;
  uint32_t ctrls_to_change = 0, auto_ctrls = 0, auto_ctrl_values = 0;
};
struct XkbPerClientFlagsReply {
  uint8_t type, device;
  uint16_t sequence;
  uint32_t length, supported, value, auto_ctrls, auto_ctrl_values;
  uint8_t pad[8];
};
static_assert(sizeof(XkbUseExtension) == 8 && sizeof(XkbPerClientFlags) == 28 &&
              sizeof(XkbPerClientFlagsReply) == 32);
constexpr uint32_t kDetectableAutoRepeat = 1;

// Sends one request of an extension whose major opcode is its first byte; the reply, or null.
template <class Request>
void* call_extension(xcb_connection_t* c, Request& request) {
  iovec parts[3];
  parts[2] = {&request, sizeof request};
  xcb_protocol_request_t proto{1, nullptr, request.major, 0};
  unsigned sequence = xcb_send_request(c, 0, parts + 2, &proto);
  xcb_generic_error_t* error = nullptr;
  void* reply = xcb_wait_for_reply(c, sequence, &error);
  std::free(error);
  return reply;
}

// Asks the server to leave out the release it puts before every auto-repeated press, for this
// connection (XKB's detectable auto-repeat); false when it cannot.
bool detectable_auto_repeat(xcb_connection_t* c) {
  auto* ext = xcb_query_extension_reply(c, xcb_query_extension(c, 9, "XKEYBOARD"), nullptr);
  if (ext == nullptr) return false;
  const bool present = ext->present != 0;
  const uint8_t major = ext->major_opcode;
  std::free(ext);
  if (!present) return false;
  XkbUseExtension use{major};
  void* used = call_extension(c, use);
  if (used == nullptr) return false;
  std::free(used);
  XkbPerClientFlags flags{major};
  flags.change = flags.value = kDetectableAutoRepeat;
  auto* reply = static_cast<XkbPerClientFlagsReply*>(call_extension(c, flags));
  const bool on = reply != nullptr && (reply->value & kDetectableAutoRepeat) != 0;
  std::free(reply);
  return on;
}

struct Grab {
  xcb_keycode_t code = 0;
  uint16_t modifiers = 0;
  Shortcut shortcut;
};

}  // namespace

struct X11GlobalShortcuts::Connection {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  int wake_read = -1, wake_write = -1;
  // The server leaves out the releases of auto-repeat; without it, a release directly followed
  // by a press of the key at the same instant is taken for a repeat.
  bool detectable_repeat = false;

  // Registrations hold it for their whole run; the reading thread only to look a key up.
  std::mutex mu;
  std::vector<Grab> grabs;
  ModifierBits bits;

  // The reading thread's own: the keys down now, and an event read ahead.
  std::map<xcb_keycode_t, Shortcut> down;
  xcb_generic_event_t* ahead = nullptr;

  ~Connection() {
    std::free(ahead);
    if (c != nullptr) xcb_disconnect(c);
    if (wake_read >= 0) close(wake_read);
    if (wake_write >= 0) close(wake_write);
  }

  void wake(char byte) const { (void)!write(wake_write, &byte, 1); }

  // Grabs (or releases) the key with every combination of the lock modifiers; the first error
  // of a grab, if any.
  std::optional<uint8_t> grab(const Grab& g, bool on) {
    std::vector<xcb_void_cookie_t> cookies;
    for (uint16_t locks : bits.lock_combinations()) {
      auto mods = static_cast<uint16_t>(g.modifiers | locks);
      cookies.push_back(on ? xcb_grab_key_checked(c, 1, root, mods, g.code, XCB_GRAB_MODE_ASYNC,
                                                  XCB_GRAB_MODE_ASYNC)
                           : xcb_ungrab_key_checked(c, g.code, root, mods));
    }
    std::optional<uint8_t> failed;
    for (xcb_void_cookie_t cookie : cookies) {
      if (xcb_generic_error_t* e = xcb_request_check(c, cookie)) {
        if (!failed) failed = e->error_code;
        std::free(e);
      }
    }
    wake(kNudgeByte);  // events read during the checks wait in XCB's queue
    return failed;
  }

  std::optional<Shortcut> grabbed(xcb_keycode_t code, uint16_t state) {
    std::lock_guard lock(mu);
    auto mods = static_cast<uint16_t>(state & 0xFF & ~bits.locks_mask());
    for (const Grab& g : grabs) {
      if (g.code == code && g.modifiers == mods) return g.shortcut;
    }
    return std::nullopt;
  }

  xcb_generic_event_t* next_event() {
    if (ahead != nullptr) return std::exchange(ahead, nullptr);
    return xcb_poll_for_event(c);
  }

  // Whether the release is the first half of an auto-repeat (a release and a press of the key
  // at one instant, unless the server leaves the release out): the press is then dropped too.
  // Another event read to tell is kept for later.
  bool repeat_release(const xcb_key_release_event_t& key) {
    if (detectable_repeat) return false;
    xcb_generic_event_t* next = event_soon();
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(next);
    if (next != nullptr && (next->response_type & 0x7F) == XCB_KEY_PRESS &&
        press->detail == key.detail && press->time == key.time) {
      std::free(next);
      return true;
    }
    ahead = next;
    return false;
  }

  // Waits for the server or the wake pipe; false once the connection broke or a stop came.
  bool wait() const {
    if (xcb_connection_has_error(c)) return false;
    std::array<pollfd, 2> fds{pollfd{xcb_get_file_descriptor(c), POLLIN, 0},
                              pollfd{wake_read, POLLIN, 0}};
    if (poll(fds.data(), fds.size(), -1) < 0 || (fds[1].revents & POLLIN) == 0) return true;
    std::array<char, 16> bytes{};
    ssize_t n = read(wake_read, bytes.data(), bytes.size());
    auto end = bytes.begin() + std::max<ssize_t>(n, 0);
    return std::find(bytes.begin(), end, kStopByte) == end;
  }

  // The next event, waiting a moment for one: the server may send the press of an auto-repeat
  // apart from its release.
  xcb_generic_event_t* event_soon() {
    if (xcb_generic_event_t* ev = next_event()) return ev;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(kRepeatPairWait.count())) <= 0) return nullptr;
    return xcb_poll_for_event(c);
  }
};

Result<std::unique_ptr<X11GlobalShortcuts>> X11GlobalShortcuts::open(const std::string& display) {
  auto x = std::make_unique<Connection>();
  int screen = 0;
  x->c = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen);
  if (xcb_connection_has_error(x->c)) return err("cannot open the X display");
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(x->c));
  for (int i = 0; i < screen && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0) return err("the X display has no screen");
  x->root = it.data->root;
  x->detectable_repeat = detectable_auto_repeat(x->c);
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return err("no pipe for the shortcut thread");
  x->wake_read = wake[0];
  x->wake_write = wake[1];
  return std::unique_ptr<X11GlobalShortcuts>(new X11GlobalShortcuts(std::move(x)));
}

X11GlobalShortcuts::X11GlobalShortcuts(std::unique_ptr<Connection> connection)
    : x_(std::move(connection)) {
  thread_ = start_named_thread("shortcuts", [this] { read_events(); });
}

X11GlobalShortcuts::~X11GlobalShortcuts() {
  x_->wake(kStopByte);
  thread_.join();
}

Status X11GlobalShortcuts::register_shortcut(std::string_view text) {
  Result<Shortcut> parsed = parse_shortcut(text);
  if (!parsed) return err(parsed.error());
  std::lock_guard lock(x_->mu);
  if (is_registered(text)) return err(parsed->id() + " is already registered");
  Keymap map = load_keymap(x_->c);
  x_->bits = load_modifier_bits(x_->c, map);
  xcb_keysym_t sym = keysym_of(parsed->key);
  Grab g{sym == 0 ? xcb_keycode_t{0} : map.code_of(sym), x_->bits.of(*parsed), *parsed};
  if (g.code == 0) return err("the key " + parsed->key + " is not on this keyboard");
  if (std::optional<uint8_t> failed = x_->grab(g, true)) {
    x_->grab(g, false);
    if (*failed == kBadAccess) return err(parsed->id() + " is taken by another program");
    return err("the X server refused " + parsed->id() + " (error " + std::to_string(*failed) + ")");
  }
  Status registered = ShortcutRegistry::register_shortcut(text);
  if (registered) {
    x_->grabs.push_back(g);
  } else {
    x_->grab(g, false);
  }
  return registered;
}

Status X11GlobalShortcuts::unregister_shortcut(std::string_view text) {
  std::lock_guard lock(x_->mu);
  if (Status s = ShortcutRegistry::unregister_shortcut(text); !s) return s;
  Shortcut gone = *parse_shortcut(text);
  auto it = std::find_if(x_->grabs.begin(), x_->grabs.end(),
                         [&](const Grab& g) { return g.shortcut == gone; });
  if (it != x_->grabs.end()) {
    x_->grab(*it, false);
    x_->grabs.erase(it);
  }
  return {};
}

Status X11GlobalShortcuts::unregister_all() {
  std::lock_guard lock(x_->mu);
  (void)ShortcutRegistry::unregister_all();
  // Checked, so the grabs are gone before this returns.
  std::free(xcb_request_check(
      x_->c, xcb_ungrab_key_checked(x_->c, XCB_GRAB_ANY, x_->root, XCB_MOD_MASK_ANY)));
  x_->wake(kNudgeByte);
  x_->grabs.clear();
  return {};
}

void X11GlobalShortcuts::read_events() {
  do {
    while (xcb_generic_event_t* ev = x_->next_event()) {
      const uint8_t type = ev->response_type & 0x7F;
      auto* key = reinterpret_cast<xcb_key_press_event_t*>(ev);
      if (type == XCB_KEY_PRESS) {
        on_key(true, key->detail, key->state);
      } else if (type == XCB_KEY_RELEASE && !x_->repeat_release(*key)) {
        on_key(false, key->detail, key->state);
      }
      std::free(ev);
    }
  } while (x_->wait());
}

void X11GlobalShortcuts::on_key(bool pressed, uint8_t code, uint16_t state) {
  if (pressed) {
    std::optional<Shortcut> s = x_->grabbed(code, state);
    // A press of a key that is down already is the server's auto-repeat.
    if (s && x_->down.emplace(code, *s).second) deliver(*s, ShortcutState::Pressed);
    return;
  }
  auto it = x_->down.find(code);
  if (it == x_->down.end()) return;
  Shortcut s = it->second;
  x_->down.erase(it);
  deliver(s, ShortcutState::Released);
}

}  // namespace morvane::linux_os
