// Which kind of graphical session the program runs in. In a Wayland session the program's X11
// connection goes through XWayland: key grabs hear only keys sent to X11 programs.
#pragma once

#include <string_view>

#include "platform/linux/env.h"

namespace morvane::linux_os {

enum class SessionKind { None, X11, Wayland };

// Wayland when XDG_SESSION_TYPE says so, or when WAYLAND_DISPLAY is set without DISPLAY; X11
// when DISPLAY is set; else none.
SessionKind session_kind(const EnvLookup& env);

// What a Wayland session keeps from the global hot keys, and the way around it (a Russian source
// text for the user).
inline constexpr std::string_view kWaylandHotkeysText =
    "В сеансе Wayland сочетания клавиш Morvane работают только в программах X11. Чтобы "
    "диктовать в любом окне, назначьте команду «morvane --toggle» сочетанию клавиш в настройках "
    "клавиатуры рабочего стола.";

}  // namespace morvane::linux_os
