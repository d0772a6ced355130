// The focused element's text through AT-SPI2. A thread of its own runs the accessibility
// library on a private main context (so its caches follow the programs' events) and answers the
// questions posted to it. It looks in the active window of each accessible program for the
// focused element with a text; an element that is not editable counts as read-only. Without a
// session bus (and so without an accessibility bus) every answer is none.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/accessibility.h"
#include "platform/linux/env.h"

namespace morvane::linux_os {

class AtspiAccessibility : public Accessibility {
 public:
  explicit AtspiAccessibility(const EnvLookup& env);
  ~AtspiAccessibility() override;  // stops and joins the thread

  std::optional<std::string> focused_text() override;

  struct Worker;

 private:
  std::unique_ptr<Worker> worker_;
};

}  // namespace morvane::linux_os
