// Global shortcuts on X11: each registered shortcut is a passive key grab on the root window,
// made for every combination of the lock modifiers (Caps Lock, Num Lock, Scroll Lock) so that
// it works whatever locks are on. A grab that another program holds already fails as "taken by
// another program". A thread of its own reads the grabbed keys and calls the handler with every
// press and release once: the server is asked to leave out the releases of auto-repeat (XKB's
// detectable auto-repeat; where it cannot, a release directly followed by a press of the key
// at the same instant is dropped), and repeated presses are dropped. The connection goes
// through XCB, whose errors come back per request.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/global_shortcuts.h"

namespace morvane::linux_os {

class X11GlobalShortcuts : public ShortcutRegistry {
 public:
  // Connects to the display (empty: the one DISPLAY names) and starts the reading thread.
  static Result<std::unique_ptr<X11GlobalShortcuts>> open(const std::string& display = "");
  ~X11GlobalShortcuts() override;
  X11GlobalShortcuts(const X11GlobalShortcuts&) = delete;
  X11GlobalShortcuts& operator=(const X11GlobalShortcuts&) = delete;

  Status register_shortcut(std::string_view text) override;
  Status unregister_shortcut(std::string_view text) override;
  Status unregister_all() override;

  struct Connection;  // the XCB connection and the reading thread's state

 private:
  explicit X11GlobalShortcuts(std::unique_ptr<Connection> connection);
  void read_events();
  // A grabbed key went down or up: the press or release of its shortcut, once.
  void on_key(bool pressed, uint8_t code, uint16_t state);

  std::unique_ptr<Connection> x_;
  std::thread thread_;
};

}  // namespace morvane::linux_os
