// The real platform of the program on Linux: owns one of each facility and fills the Platform
// record. Keys, the clipboard, other programs' windows and the focused text go through X11 and
// AT-SPI; audio capture, the output volume and sounds through PulseAudio. With a desktop (asked
// for, and an X display that opens) it owns the GTK UI thread and the tray is a
// StatusNotifierItem and the file dialogs are GTK's, all made by the desktop module
// (desktop_module.h), which is loaded only then; without one the tray is kept in memory and
// dialogs answer "cancelled". Global shortcuts (key grabs) and the input
// hooks (raw key and button events) watch the desktop's display; without a desktop shortcuts
// register but never fire and there are no input hooks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/desktop_module.h"
#include "platform/page_windows.h"
#include "platform/platform.h"

namespace morvane::linux_os {

struct LinuxPlatformOptions {
  std::string app_id;    // names the data folder, the autostart entry, the lock and socket
  std::string app_name;  // shown for the autostart entry
  std::vector<std::string> autostart_args;
  bool desktop = false;      // use the X display named by DISPLAY, when it is set and opens
  std::string program_name;  // the process's name for GTK (the windows' class); "" leaves it
};

class GtkUiThread;

class LinuxPlatform {
 public:
  virtual ~LinuxPlatform() = default;
  virtual Platform platform() = 0;
  // The thread of the window system, or null when the program runs without a desktop.
  virtual GtkUiThread* ui() = 0;
  // WebKitGTK page windows on the desktop; null without one. `channel` outlives them.
  virtual std::unique_ptr<PageWindows> make_page_windows(PageChannel& channel,
                                                         WebStorageFolders storage) = 0;
};

// Fails when the app id is invalid or a folder the facilities need cannot be found.
Result<std::unique_ptr<LinuxPlatform>> make_linux_platform(const LinuxPlatformOptions& options);

}  // namespace morvane::linux_os
