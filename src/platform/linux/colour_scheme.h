// The desktop's light or dark preference for the page windows. The settings portal's
// org.freedesktop.appearance color-scheme (1 prefers dark, 2 prefers light, 0 no preference) is
// read from the session bus and followed while the program runs; it becomes GTK's
// gtk-application-prefer-dark-theme, which WebKit's prefers-color-scheme follows. Without a
// portal, or with no preference, the GTK theme's own preference stays.
//
// Thread: made, used and destroyed on the GTK UI thread; the bus answers arrive there.
#pragma once

#include <cstdint>
#include <optional>

using GDBusConnection = struct _GDBusConnection;
using GCancellable = struct _GCancellable;
using GVariant = struct _GVariant;

namespace morvane::linux_os {

// The colour-scheme number in a portal reply: the value itself or wrapped in variants (the
// older Read method wraps it twice); none for anything but a 32-bit unsigned number.
std::optional<uint32_t> colour_scheme_of(GVariant* value);

class ColourSchemeFollower {
 public:
  // Asks the portal (asynchronously) and subscribes to its changes; does nothing without a bus.
  ColourSchemeFollower();
  // Unsubscribes, cancels a pending question and puts GTK's preference back as it was.
  ~ColourSchemeFollower();
  ColourSchemeFollower(const ColourSchemeFollower&) = delete;
  ColourSchemeFollower& operator=(const ColourSchemeFollower&) = delete;

  // Applies a colour-scheme number to GTK's preference.
  void apply(uint32_t scheme);

 private:
  void ask(bool read_one);

  GDBusConnection* bus_ = nullptr;
  GCancellable* cancel_ = nullptr;
  unsigned subscription_ = 0;
  bool theme_prefers_dark_ = false;  // GTK's preference before this object changed it
};

}  // namespace morvane::linux_os
