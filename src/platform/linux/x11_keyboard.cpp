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
#include <thread>
#include <vector>

#include "platform/linux/key_names.h"

namespace morvane::linux_os {

namespace {

// Lets the focused program read a temporary mapping before it changes again.
constexpr std::chrono::milliseconds kRemapSettle{15};

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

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
  explicit Sender(Display* d) : d_(d) {
    XDisplayKeycodes(d_, &min_, &max_);
    int per = 0;
    KeySym* map = XGetKeyboardMapping(d_, static_cast<KeyCode>(min_), max_ - min_ + 1, &per);
    for (int code = max_; code >= min_ && map != nullptr && spares_.size() < kSpares; --code) {
      bool empty = true;
      for (int i = 0; i < per; ++i) empty = empty && map[(code - min_) * per + i] == NoSymbol;
      if (empty) spares_.push_back({code, NoSymbol});
    }
    if (map != nullptr) XFree(map);
  }

  bool send(const KeyEvent& e) {
    if (e.text == 0) {
      KeySym sym = keysym_of_virtual_key(e.key);
      if (sym == NoSymbol) return false;
      KeyCode code = XKeysymToKeycode(d_, sym);
      if (code != 0) return XTestFakeKeyEvent(d_, code, e.down ? True : False, CurrentTime);
      return remapped(sym, e.down);
    }
    return remapped(keysym_of_char(e.text), e.down);
  }

  void finish() {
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

  bool remapped(KeySym sym, bool down) {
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
    bool ok = XTestFakeKeyEvent(d_, static_cast<unsigned>(spare->code), down ? True : False, 0);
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
  int min_ = 0, max_ = 0;
  std::vector<Spare> spares_;
  size_t next_ = 0;  // the spare keycode mapped next
};

}  // namespace

Status X11KeyboardInput::send_keys(const std::vector<KeyEvent>& events) {
  DisplayPtr d(XOpenDisplay(nullptr));
  if (!d) return err("cannot open the X display");
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(d.get(), &event_base, &error_base, &major, &minor)) {
    return err("the X server has no XTest extension");
  }
  Sender sender(d.get());
  for (const KeyEvent& e : events) sender.send(e);
  sender.finish();
  return {};
}

bool X11KeyboardInput::modifiers_down() {
  DisplayPtr d(XOpenDisplay(nullptr));
  if (!d) return false;
  char keys[32];
  XQueryKeymap(d.get(), keys);
  for (KeySym sym : {XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Control_R, XK_Alt_L, XK_Alt_R,
                     XK_Super_L, XK_Super_R}) {
    KeyCode code = XKeysymToKeycode(d.get(), sym);
    if (code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0) return true;
  }
  return false;
}

}  // namespace morvane::linux_os
