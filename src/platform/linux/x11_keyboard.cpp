#include "platform/linux/x11_keyboard.h"

#include "platform/linux/key_names.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// Xlib names its result type Status, which is also ours.
#undef Status

#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "platform/linux/key_names.h"

namespace morvane::linux_os {

namespace {

// Lets the focused program read a temporary mapping before it changes again.
constexpr std::chrono::milliseconds kRemapSettle{15};

KeySym keysym_of_char(char32_t c) {
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return c;
  return 0x01000000 | c;
}

// Sends the events over one connection, remapping spare keycodes for what the keymap lacks. A
// program reads a key event with the mapping in force when it gets round to it, not the one at
// sending time, so the spare keycodes are taken in turn: a keycode is mapped anew only after the
// others have been used, which gives a busy program that much longer to read each character.
class Sender {
 public:
  explicit Sender(Display* d) : d_(d) {}

  bool send(const KeyEvent& e) {
    if (e.text == 0) {
      KeySym sym = keysym_of_virtual_key(e.key);
      if (sym == NoSymbol) return false;
      KeyCode code = XKeysymToKeycode(d_, sym);
      if (code != 0) return fake(code, e.down, CurrentTime);
      return remapped(sym, e.down);
    }
    return remapped(keysym_of_char(e.text), e.down);
  }

  // Releases what the events left held, gives the spare keycodes back and waits until the
  // server has taken everything.
  void finish() {
    while (!held_.empty()) fake(*held_.begin(), false, CurrentTime);
    for (Spare& spare : spares_) {
      if (spare.sym != NoSymbol) map_spare(spare, NoSymbol);
    }
    XSync(d_, False);
  }

 private:
  struct Spare {
    int code;
    KeySym sym;  // what it is mapped to now
  };
  static constexpr size_t kSpares = 8;

  bool fake(unsigned code, bool down, unsigned long delay) {
    if (down) {
      held_.insert(code);
    } else {
      held_.erase(code);
    }
    return XTestFakeKeyEvent(d_, code, down ? True : False, delay);
  }

  // The keycodes without any keysym, highest first; looked up at the first character that needs
  // one, as a paste key never does.
  void find_spares() {
    spares_looked_up_ = true;
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(d_, &min, &max);
    KeySym* map = XGetKeyboardMapping(d_, static_cast<KeyCode>(min), max - min + 1, &per);
    for (int code = max; code >= min && map != nullptr && spares_.size() < kSpares; --code) {
      bool empty = true;
      for (int i = 0; i < per; ++i) empty = empty && map[(code - min) * per + i] == NoSymbol;
      if (empty) spares_.push_back({code, NoSymbol});
    }
    if (map != nullptr) XFree(map);
  }

  bool remapped(KeySym sym, bool down) {
    if (!spares_looked_up_) find_spares();
    if (spares_.empty()) return false;
    Spare* spare = nullptr;
    for (Spare& s : spares_) {
      if (s.sym == sym) spare = &s;
    }
    if (spare == nullptr) {
      spare = &spares_[next_];
      next_ = (next_ + 1) % spares_.size();
      map_spare(*spare, sym);
      std::this_thread::sleep_for(kRemapSettle);
    }
    bool ok = fake(static_cast<unsigned>(spare->code), down, 0);
    if (!down) {
      XSync(d_, False);
      std::this_thread::sleep_for(kRemapSettle);
    }
    return ok;
  }

  void map_spare(Spare& spare, KeySym sym) {
    KeySym syms[2] = {sym, sym};
    XChangeKeyboardMapping(d_, spare.code, 2, syms, 1);
    XSync(d_, False);
    spare.sym = sym;
  }

  Display* d_;
  bool spares_looked_up_ = false;
  std::vector<Spare> spares_;
  std::set<unsigned> held_;  // keycodes pressed and not yet released
  size_t next_ = 0;          // the spare keycode mapped next
};

}  // namespace

struct X11KeyboardInput::Connection {
  Display* d = nullptr;
  bool xtest = false;

  // Reads what the server sent meanwhile; a keymap change (a layout switch, another program's
  // remapping) makes the next lookup fetch the keymap again.
  void catch_up() {
    while (XPending(d) > 0) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == MappingNotify) XRefreshKeyboardMapping(&ev.xmapping);
    }
  }
};

X11KeyboardInput::X11KeyboardInput() = default;

X11KeyboardInput::~X11KeyboardInput() {
  if (conn_) XCloseDisplay(conn_->d);
}

X11KeyboardInput::Connection* X11KeyboardInput::connection() {
  if (conn_) {
    conn_->catch_up();
    return conn_.get();
  }
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return nullptr;
  conn_ = std::make_unique<Connection>();
  conn_->d = d;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  conn_->xtest = XTestQueryExtension(d, &event_base, &error_base, &major, &minor);
  return conn_.get();
}

Status X11KeyboardInput::send_keys(const std::vector<KeyEvent>& events) {
  std::lock_guard lock(mu_);
  Connection* c = connection();
  if (c == nullptr) return err("cannot open the X display");
  if (!c->xtest) return err("the X server has no XTest extension");
  Sender sender(c->d);
  for (const KeyEvent& e : events) sender.send(e);
  sender.finish();
  return {};
}

bool X11KeyboardInput::modifiers_down() {
  std::lock_guard lock(mu_);
  Connection* c = connection();
  if (c == nullptr) return false;
  char keys[32];
  XQueryKeymap(c->d, keys);
  for (KeySym sym : {XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Control_R, XK_Alt_L, XK_Alt_R,
                     XK_Super_L, XK_Super_R}) {
    KeyCode code = XKeysymToKeycode(c->d, sym);
    if (code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0) return true;
  }
  return false;
}

}  // namespace morvane::linux_os
