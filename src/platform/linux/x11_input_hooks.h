// The desktop's keys and button presses on X11, through the raw events of the XInput 2
// extension on the root window: they reach the program whatever window has the focus (and
// while another program holds a grab) and are never taken from anyone. Input made through the
// XTest extension (the program's own typing and any other program's) comes from the server's
// XTEST devices and is reported as injected. The watcher has its own connection and thread,
// joined by stop() and by the destructor. X11 has no menu a lone Win key opens that a masking
// key would keep shut, so mask_menu_key does nothing.
#pragma once

#include <mutex>
#include <string>
#include <thread>

#include "platform/input_hooks.h"

namespace morvane::linux_os {

class X11InputHooks : public InputHooks {
 public:
  // `display`: the X display to watch; empty for the one DISPLAY names.
  explicit X11InputHooks(std::string display = "") : display_(std::move(display)) {}
  ~X11InputHooks() override;
  X11InputHooks(const X11InputHooks&) = delete;
  X11InputHooks& operator=(const X11InputHooks&) = delete;

  Status start(InputListener listener) override;
  void stop() override;
  void mask_menu_key() override {}

 private:
  std::string display_;
  std::mutex mu_;  // start and stop
  std::thread thread_;
  int wake_write_ = -1;  // written once to end the thread
};

}  // namespace morvane::linux_os
