/*
 * Keeps one listener and runs it on the thread that calls key_down, key_up, button_down or echo,
 * which all go through deliver.
 */
#include "platform/sim/input_hooks.h"

namespace morvane::sim {

Status SimInputHooks::start(InputListener listener) {
  std::lock_guard lock(mu_);
  if (!error_.empty()) return err(error_);
  if (listener_) return err("the input hooks are already watching");
  listener_ = std::move(listener);
  return {};
}

// Takes deliver_mu_ before mu_, the same order as deliver, so the two cannot deadlock. The wait
// for a running listener means a listener must not call stop itself.
void SimInputHooks::stop() {
  std::lock_guard delivering(deliver_mu_);
  // Declared before the mu_ guard, so the old listener is destroyed after mu_ is released.
  InputListener dropped;
  std::lock_guard lock(mu_);
  dropped.swap(listener_);
}

void SimInputHooks::mask_menu_key() {
  std::lock_guard lock(mu_);
  ++masks_;
}

void SimInputHooks::fail_with(std::string error) {
  std::lock_guard lock(mu_);
  error_ = std::move(error);
}

bool SimInputHooks::key_down(VirtualKey key, bool injected) {
  return deliver({InputEventKind::KeyDown, key, 0, injected});
}

bool SimInputHooks::key_up(VirtualKey key, bool injected) {
  return deliver({InputEventKind::KeyUp, key, 0, injected});
}

bool SimInputHooks::button_down(int button, bool injected) {
  return deliver({InputEventKind::ButtonDown, 0, button, injected});
}

void SimInputHooks::echo(const KeyEvent& sent) {
  VirtualKey key = sent.text != 0 || sent.key == 0 ? kOtherKey : sent.key;
  deliver({sent.down ? InputEventKind::KeyDown : InputEventKind::KeyUp, key, 0, true});
}

bool SimInputHooks::watching() const {
  std::lock_guard lock(mu_);
  return static_cast<bool>(listener_);
}

int SimInputHooks::masks() const {
  std::lock_guard lock(mu_);
  return masks_;
}

bool SimInputHooks::deliver(const InputEvent& event) {
  std::lock_guard delivering(deliver_mu_);
  InputListener listener;
  {
    std::lock_guard lock(mu_);
    // Copied under mu_ and called outside it, so the listener can use watching or mask_menu_key.
    listener = listener_;
  }
  if (!listener) return false;
  listener(event);
  return true;
}

}  // namespace morvane::sim
