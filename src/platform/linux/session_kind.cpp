/*
 * Judges the session from three environment variables; the first matching rule wins, and a
 * variable set to nothing counts as unset.
 */
#include "platform/linux/session_kind.h"

namespace morvane::linux_os {

SessionKind session_kind(const EnvLookup& env) {
  auto set = [&env](const char* name) { return !env(name).value_or("").empty(); };
  if (env("XDG_SESSION_TYPE").value_or("") == "wayland") return SessionKind::Wayland;
  if (set("WAYLAND_DISPLAY") && !set("DISPLAY")) return SessionKind::Wayland;
  if (set("DISPLAY")) return SessionKind::X11;
  return SessionKind::None;
}

}  // namespace morvane::linux_os
