/*
 * Keeps scripted refusals in a map keyed by shortcut id and turns a test's presses into
 * deliveries. Texts go through parse_shortcut first, so spellings that parse to one id share one
 * entry.
 */
#include "platform/sim/global_shortcuts.h"

namespace morvane::sim {

void SimGlobalShortcuts::refuse(std::string_view text, std::string reason) {
  Result<Shortcut> parsed = parse_shortcut(text);
  if (!parsed) return;
  std::lock_guard lock(mu_);
  refused_[parsed->id()] = std::move(reason);
}

void SimGlobalShortcuts::allow(std::string_view text) {
  Result<Shortcut> parsed = parse_shortcut(text);
  if (!parsed) return;
  std::lock_guard lock(mu_);
  refused_.erase(parsed->id());
}

bool SimGlobalShortcuts::press(std::string_view text) {
  Result<Shortcut> parsed = parse_shortcut(text);
  return parsed && deliver(*parsed, ShortcutState::Pressed);
}

bool SimGlobalShortcuts::release(std::string_view text) {
  Result<Shortcut> parsed = parse_shortcut(text);
  return parsed && deliver(*parsed, ShortcutState::Released);
}

// Reads refused_ without locking, so the caller must already hold mu_. An empty result means no
// refusal.
std::string SimGlobalShortcuts::refusal(const Shortcut& shortcut) const {
  auto it = refused_.find(shortcut.id());
  return it == refused_.end() ? "" : it->second;
}

}  // namespace morvane::sim
