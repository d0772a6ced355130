// Whether the desktop has a panel that shows StatusNotifier icons: the watcher
// (org.kde.StatusNotifierWatcher) owns its name on the session bus and reports a registered host.
// Stock desktops without such a panel have neither, and a tray icon there reaches nobody.
//
// The first answer is asked at construction, synchronously; afterwards the watcher's name and its
// host signals are followed on the UI thread's main context, and each change is reported there.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "platform/linux/gtk_thread.h"

namespace morvane::linux_os {

class SniHostWatch {
 public:
  using Changed = std::function<void(bool present)>;
  // `ui` outlives the watch; `changed` runs on the UI thread.
  SniHostWatch(GtkUiThread& ui, Changed changed);
  // Stops following (waits for the UI thread unless called on it).
  ~SniHostWatch();
  SniHostWatch(const SniHostWatch&) = delete;
  SniHostWatch& operator=(const SniHostWatch&) = delete;

  bool present() const { return present_.load(); }

  struct Native;  // the bus subscriptions; touched only on the UI thread

 private:
  friend struct SniHostSignals;
  void report(bool present);

  GtkUiThread& ui_;
  const Changed changed_;
  std::atomic<bool> present_{false};
  std::unique_ptr<Native> native_;
};

}  // namespace morvane::linux_os
