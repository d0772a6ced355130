// The focused element's text through AT-SPI2. The accessibility library keeps process-wide
// state: where the program has a GTK thread (whose accessibility bridge uses the library) the
// questions are asked on that thread; otherwise a thread of its own runs the library on a
// private main context (so its caches follow the programs' events) and answers them. It looks in
// the active window of each accessible program for the focused element with a text; an element that
// is not editable counts as read-only. Without a session bus (and so without an accessibility bus)
// every answer is none.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/accessibility.h"
#include "platform/linux/env.h"
#include "platform/linux/gtk_thread.h"

namespace morvane::linux_os {

class AtspiAccessibility : public Accessibility {
 public:
  // `ui`: the program's GTK thread, or none (then a thread of its own). The GTK thread must
  // outlive this object.
  AtspiAccessibility(const EnvLookup& env, GtkUiThread* ui);
  ~AtspiAccessibility() override;  // stops and joins its own thread

  std::optional<std::string> focused_text() override;

  struct Worker;
  struct UiAsker;

 private:
  std::unique_ptr<UiAsker> ui_asker_;
  std::unique_ptr<Worker> worker_;
};

}  // namespace morvane::linux_os
