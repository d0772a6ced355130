// The simulated shortcut service: registers like the real one, refuses the shortcuts a test
// names (as if another program held them), and lets a test press and release them.
#pragma once

#include <map>

#include "platform/global_shortcuts.h"

namespace morvane::sim {

class SimGlobalShortcuts : public ShortcutRegistry {
 public:
  // Later registrations of the shortcut fail with `reason`; an unparsable text is ignored.
  void refuse(std::string_view text, std::string reason);
  void allow(std::string_view text);
  // Deliver a press or release to the handler; false when the shortcut is not registered
  // (or the text does not parse), and then nothing is delivered.
  bool press(std::string_view text);
  bool release(std::string_view text);

 protected:
  std::string refusal(const Shortcut& shortcut) const override;

 private:
  std::map<std::string, std::string> refused_;  // by id; guarded by mu_
};

}  // namespace morvane::sim
