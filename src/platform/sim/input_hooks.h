// Simulated input hooks: the test plays the user's keys and clicks, and the keys the simulated
// keyboard sends come back as injected events, as a real desktop reports the program's own
// typing. Events are delivered one at a time on the caller's thread.
#pragma once

#include <mutex>
#include <string>

#include "platform/input_hooks.h"

namespace morvane::sim {

class SimInputHooks : public InputHooks {
 public:
  Status start(InputListener listener) override;
  void stop() override;
  void mask_menu_key() override;

  // Later starts fail with this text (nothing is watched) until it is set to "" again.
  void fail_with(std::string error);
  // The user's keys and buttons (injected: a program's). False when nobody watches.
  bool key_down(VirtualKey key, bool injected = false);
  bool key_up(VirtualKey key, bool injected = false);
  bool button_down(int button, bool injected = false);
  // A key event the simulated keyboard sent: an injected event (typed characters are keys
  // without a code of their own).
  void echo(const KeyEvent& sent);

  bool watching() const;
  int masks() const;  // calls of mask_menu_key

 private:
  bool deliver(const InputEvent& event);

  std::mutex deliver_mu_;  // held while the listener runs, so stop() waits for it
  mutable std::mutex mu_;
  InputListener listener_;
  std::string error_;
  int masks_ = 0;
};

}  // namespace morvane::sim
