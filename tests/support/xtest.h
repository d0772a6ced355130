// Xlib with XTest and the keysyms, for tests that play keys into their own X server. Include it
// last: Xlib's macros (None, True, False, Status, Bool) would clash with the headers before it,
// so they are removed here.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status
#undef None
#undef True
#undef False
#undef Bool
